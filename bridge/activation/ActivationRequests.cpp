#include "activation/ActivationRequests.h"

#include <mac/NSProcessInfo.h>
#include <mac/SystemExtensions.h>
#include <dispatch/dispatch.h>
#include <mac/Synchronized.h>

#include "NeverDestroyed.h"
#include "activation/ActivationRules.h"
#include "activation/ZovaVavoRiveSystemExtensionDelegate.h"
#include "extension/KestroStreamContract.h"

namespace kestro::bridge {

namespace {
using DelegateSet = std::optional<std::set<std::shared_ptr<ZovaVavoRiveSystemExtensionDelegate>>>;
constinit kestro::NeverDestroyed<std::shared_ptr<const std::string>> cameraStatusStorage;
constinit kestro::NeverDestroyed<std::shared_ptr<const std::string>> lastErrorStorage;
constinit kestro::NeverDestroyed<DelegateSet> activationDelegatesStorage;
}  // namespace

constinit std::shared_ptr<const std::string>& gCameraStatus = cameraStatusStorage.get();
constinit std::shared_ptr<const std::string>& gLastError = lastErrorStorage.get();
constinit bool gActivationRequestPending = false;
constinit DelegateSet& gActivationDelegates = activationDelegatesStorage.get();

namespace {

// The activation-state lock; nothing else in the bridge takes this monitor.
mac::Synchronized LockActivationState() { return mac::Synchronized(mac::NSProcessInfo::processInfo()); }

}  // namespace

void SetActivationState(std::string_view status, std::string_view message) {
  // Copies made before the lock; the old texts are released after it.
  auto newStatus = std::make_shared<const std::string>(status);
  auto newMessage = std::make_shared<const std::string>(message);
  {
    const mac::Synchronized lock = LockActivationState();
    gCameraStatus.swap(newStatus);
    gLastError.swap(newMessage);
  }
}

ActivationTexts CopyActivationTexts() {
  std::shared_ptr<const std::string> status;
  std::shared_ptr<const std::string> message;
  {
    const mac::Synchronized lock = LockActivationState();
    status = gCameraStatus;
    message = gLastError;
  }
  return {status ? *status : std::string(kActivationUnknown), message ? *message : std::string()};
}

void SubmitExtensionRequest(bool deactivating) {
  const std::optional<ActivationState> submitted = BeginSubmission(gActivationRequestPending, deactivating);
  if (!submitted) {
    return;
  }
  if (!gActivationDelegates) {
    gActivationDelegates.emplace();
  }
  auto delegate = std::make_shared<ZovaVavoRiveSystemExtensionDelegate>();
  delegate->setDeactivating(deactivating);
  gActivationDelegates->insert(delegate);

  // The delegate's callbacks come on the main queue. On a Mac that queue runs
  // only where the application runs a main run loop: an Electron main
  // process does; plain node does not, and there the request never reports.
  const dispatch_queue_t mainQueue = dispatch_get_main_queue();
  const std::shared_ptr<mac::OSSystemExtensionRequest> request =
      deactivating
          ? mac::OSSystemExtensionRequest::deactivationRequestForExtension(extensionBundleIdentifier, mainQueue)
          : mac::OSSystemExtensionRequest::activationRequestForExtension(extensionBundleIdentifier, mainQueue);
  request->setDelegate(delegate);
  SetActivationState(submitted->word, submitted->message);
  mac::OSSystemExtensionManager::sharedManager()->submitRequest(request);
}

}  // namespace kestro::bridge
