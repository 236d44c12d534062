// The system-extension manager. The framework keeps a submitted request alive
// until it finishes; the request's C++ object is kept alive as long by its
// delegate proxy.
#import <SystemExtensions/SystemExtensions.h>

#import "systemextensions/RequestImpl.h"

namespace mac {

std::shared_ptr<OSSystemExtensionManager> OSSystemExtensionManager::sharedManager() {
  static const auto shared = std::make_shared<OSSystemExtensionManager>();
  return shared;
}

void OSSystemExtensionManager::submitRequest(const std::shared_ptr<OSSystemExtensionRequest>& request) {
  [request->impl().proxy keepOwnerUntilFinished];
  [[::OSSystemExtensionManager sharedManager] submitRequest:request->impl().request];
}

}  // namespace mac
