// The cross-process part's answers to the in-process part's hooks, installed
// as the library loads (support/CrossProcessHooks.h says why that is
// before any use).
#include "framework/CrossProcessInterface.h"
#include "ipc/launch/ActivationRun.h"
#include "ipc/publish/Publisher.h"
#include "ipc/remote/RemoteDevices.h"
#include "ipc/transport/RuntimeFolder.h"

namespace standin::ipc {
namespace {

constinit const support::CrossProcessHooks kHooks{
    .carryOutRequest = carryOutRequest,
    .mapApplicationsPath = mapApplicationsPath,
    // Starting a service publishes this process's providers.
    .providerStarted = [](const std::shared_ptr<mac::CMIOExtensionProvider>&) { Publisher::shared().serve(); },
    // Every listing of devices, by the hardware interface or by capture-device
    // discovery, looks again.
    .refreshPublishedDevices = [] { RemoteDevices::shared().refresh(); },
    .publishedCaptureDevices =
        [] {
          RemoteDevices::shared().refresh();
          return RemoteDevices::shared().devices();
        },
};

const bool installed = (support::installCrossProcessHooks(kHooks), true);

}  // namespace
}  // namespace standin::ipc
