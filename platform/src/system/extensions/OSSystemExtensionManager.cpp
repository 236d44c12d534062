/*
 * Submits extension requests through one shared manager: the ledger admits a request first, and
 * the record and steps it returns are then delivered for that request.
 */
#include <SystemExtensions/SystemExtensions.h>

#include "../Immortal.h"
#include "RequestLedger.h"

namespace mac {

std::shared_ptr<OSSystemExtensionManager> OSSystemExtensionManager::sharedManager() {
  return standin::system::sharedInstance<OSSystemExtensionManager>();
}

void OSSystemExtensionManager::submitRequest(const std::shared_ptr<OSSystemExtensionRequest>& request) {
  auto [record, steps] = standin::systemextensions::RequestLedger::shared().admit(request);
  standin::systemextensions::deliverSteps(request, record, steps);
}

}  // namespace mac
