// Foundation: error objects (domain, code, user information).
#pragma once

#include <mac/NSObject.h>

#include <map>
#include <memory>
#include <string>

namespace mac {

using NSInteger = long;
using NSErrorUserInfoKey = std::string;
inline const NSErrorUserInfoKey NSLocalizedDescriptionKey = "NSLocalizedDescription";

class NSError : public NSObject {
 public:
  // initWithDomain:code:userInfo:
  NSError(std::string domain, NSInteger code, std::map<NSErrorUserInfoKey, std::string> userInfo = {});
  static std::shared_ptr<NSError> errorWithDomain(std::string domain, NSInteger code,
                                                  std::map<NSErrorUserInfoKey, std::string> userInfo = {});

  const std::string& domain() const { return domain_; }
  NSInteger code() const { return code_; }
  const std::map<NSErrorUserInfoKey, std::string>& userInfo() const { return userInfo_; }
  // The NSLocalizedDescriptionKey entry; empty when the error has none.
  std::string localizedDescription() const;

 private:
  std::string domain_;
  NSInteger code_;
  std::map<NSErrorUserInfoKey, std::string> userInfo_;
};

// An error out-slot, as NSError** is on the platform: may be null.
using NSErrorSlot = std::shared_ptr<NSError>*;

}  // namespace mac
