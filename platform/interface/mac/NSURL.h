// Foundation: file URLs, as far as the product builds paths with them.
#pragma once

#include <mac/NSObject.h>

#include <memory>
#include <string>
#include <string_view>

namespace mac {

class NSURL : public NSObject {
 public:
  // initFileURLWithPath: a trailing slash is dropped (except for "/").
  explicit NSURL(std::string_view path);
  static std::shared_ptr<NSURL> fileURLWithPath(std::string_view path) { return std::make_shared<NSURL>(path); }

  // Appends a relative path (it may hold several components) after one slash.
  std::shared_ptr<NSURL> URLByAppendingPathComponent(std::string_view component) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace mac
