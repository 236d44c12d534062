/*
 * Builds errors in the framework's own domain, with the code as number and the text as localized
 * description, and hands them to callers through optional slots.
 */
#include "FrameworkError.h"

#include <StandIn/ExtensionHarness.h>

namespace standin::framework {

std::shared_ptr<mac::NSError> frameworkError(FrameworkErrorCode code, const std::string& description) {
  return mac::NSError::errorWithDomain(kFrameworkErrorDomain, static_cast<mac::NSInteger>(code),
                                       {{mac::NSLocalizedDescriptionKey, description}});
}

void storeError(mac::NSErrorSlot slot, std::shared_ptr<mac::NSError> error) {
  // With a null slot the error is simply released on return.
  if (slot != nullptr) {
    *slot = std::move(error);
  }
}

}  // namespace standin::framework
