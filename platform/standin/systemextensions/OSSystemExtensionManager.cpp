#include <mac/SystemExtensions.h>

#include "RequestLedger.h"
#include "support/CrossProcessHooks.h"
#include "support/SharedInstance.h"

namespace mac {

std::shared_ptr<OSSystemExtensionManager> OSSystemExtensionManager::sharedManager() {
  return standin::support::sharedInstance<OSSystemExtensionManager>();
}

void OSSystemExtensionManager::submitRequest(const std::shared_ptr<OSSystemExtensionRequest>& request) {
  auto [record, steps] = standin::systemextensions::RequestLedger::shared().admit(request);
  if (steps) {
    standin::systemextensions::deliverSteps(request, record, *steps);
  } else {
    // Nothing scripted: the extension in the app bundle is started or stopped for real.
    standin::support::crossProcessHooks().carryOutRequest(request, record);
  }
}

}  // namespace mac
