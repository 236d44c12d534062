// Error objects of the mac:: interface: plain data on both platforms (the
// macOS build converts them at the framework boundary).
#include <mac/NSError.h>

namespace mac {

NSError::NSError(std::string domain, NSInteger code, std::map<NSErrorUserInfoKey, std::string> userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

std::shared_ptr<NSError> NSError::errorWithDomain(std::string domain, NSInteger code,
                                                  std::map<NSErrorUserInfoKey, std::string> userInfo) {
  return std::make_shared<NSError>(std::move(domain), code, std::move(userInfo));
}

std::string NSError::localizedDescription() const {
  auto found = userInfo_.find(NSLocalizedDescriptionKey);
  return found == userInfo_.end() ? std::string() : found->second;
}

}  // namespace mac
