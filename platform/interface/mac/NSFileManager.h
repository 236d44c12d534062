// Foundation: the file manager's existence test, on the real file system.
// In the stand-in, paths under "/Applications/" are looked up in the stand-in's
// mapped folder (the runtime folder's "Applications"), so an application
// bundle can sit there without root.
#pragma once

#include <mac/NSObject.h>

#include <memory>
#include <string_view>

namespace mac {

class NSFileManager : public NSObject {
 public:
  static std::shared_ptr<NSFileManager> defaultManager();

  // True for a file or a directory (symbolic links followed); false for an
  // empty path or anything that cannot be examined.
  bool fileExistsAtPath(std::string_view path) const;
};

}  // namespace mac
