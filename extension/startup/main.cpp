// KestroLiveCameraExtension: builds and publishes the camera, starts the
// service and hands the main thread to dispatch for good.
#include <mac/CMIOExtension.h>
#include <dispatch/dispatch.h>

#include <memory>

#include "ZovaVavoRiveCameraProvider.h"

int main() {
  // Lives for the whole process; the system ends it.
  const auto providerSource = std::make_shared<kestro::ZovaVavoRiveProviderSource>();
  mac::CMIOExtensionProvider::startServiceWithProvider(providerSource->provider());
  dispatch_main();
}
