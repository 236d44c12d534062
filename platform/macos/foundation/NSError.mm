// Error objects of the mac:: interface: plain data, converted at the
// framework boundary (Bridging.h).
#include <mac/NSError.h>

namespace mac {

NSError::NSError(std::string domain, NSInteger code, std::map<NSErrorUserInfoKey, std::string> userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

std::shared_ptr<NSError> NSError::errorWithDomain(std::string domain, NSInteger code,
                                                  std::map<NSErrorUserInfoKey, std::string> userInfo) {
  return std::make_shared<NSError>(std::move(domain), code, std::move(userInfo));
}

std::string NSError::localizedDescription() const {
  const auto entry = userInfo_.find(NSLocalizedDescriptionKey);
  return entry != userInfo_.end() ? entry->second : std::string();
}

}  // namespace mac
