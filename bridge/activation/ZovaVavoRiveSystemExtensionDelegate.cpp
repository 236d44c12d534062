#include "activation/ZovaVavoRiveSystemExtensionDelegate.h"

#include <mac/NSString.h>
#include <mac/Synchronized.h>

#include "activation/ActivationRequests.h"
#include "activation/ReplacementRules.h"

namespace kestro::bridge {

void ZovaVavoRiveSystemExtensionDelegate::finishWithError(const std::string& message, const std::string& status) {
  {
    mac::Synchronized lock(this);
    const std::optional<ActivationState> state =
        FinishRequest(fields_, gActivationRequestPending, ActivationState{status, message});
    if (!state) {
      return;
    }
    // Lock order: this delegate's lock, then the activation-state lock.
    SetActivationState(state->word, state->message);
  }
  // The set may hold the last reference; this one keeps the object alive
  // until the method has returned.
  auto self = std::static_pointer_cast<ZovaVavoRiveSystemExtensionDelegate>(shared_from_this());
  if (gActivationDelegates) {
    gActivationDelegates->erase(self);
  }
}

void ZovaVavoRiveSystemExtensionDelegate::requestDidFinishWithResult(
    const std::shared_ptr<mac::OSSystemExtensionRequest>& /*request*/, mac::OSSystemExtensionRequestResult result) {
  const ActivationState state = FinishedState(fields_, result);
  finishWithError(state.message, state.word);
}

void ZovaVavoRiveSystemExtensionDelegate::requestDidFailWithError(
    const std::shared_ptr<mac::OSSystemExtensionRequest>& /*request*/, const std::shared_ptr<mac::NSError>& error) {
  const bool requestCanceled = error && error->domain() == mac::OSSystemExtensionErrorDomain &&
                               error->code() == mac::OSSystemExtensionErrorRequestCanceled;
  ActivationState state;
  {
    mac::Synchronized lock(this);
    state = FailedState(fields_, requestCanceled, error ? error->localizedDescription() : std::string());
  }
  finishWithError(state.message, state.word);
}

void ZovaVavoRiveSystemExtensionDelegate::requestNeedsUserApproval(
    const std::shared_ptr<mac::OSSystemExtensionRequest>& /*request*/) {
  const ActivationState state = ApprovalState(fields_);
  SetActivationState(state.word, state.message);
}

mac::OSSystemExtensionReplacementAction
ZovaVavoRiveSystemExtensionDelegate::requestActionForReplacingExtensionWithExtension(
    const std::shared_ptr<mac::OSSystemExtensionRequest>& /*request*/,
    const std::shared_ptr<mac::OSSystemExtensionProperties>& existing,
    const std::shared_ptr<mac::OSSystemExtensionProperties>& extension) {
  const std::optional<std::string> none;
  const std::optional<std::string> installed = existing ? existing->bundleVersion() : none;
  const std::optional<std::string> bundled = extension ? extension->bundleVersion() : none;
  const VersionOrder order = [](const std::string& a, const std::string& b) {
    return mac::NSString::compare(a, b, mac::NSNumericSearch);
  };
  const ReplacementAnswer answer = DecideReplacement(installed, bundled, order);
  {
    mac::Synchronized lock(this);
    fields_.keptInstalledExtension =
        answer == ReplacementAnswer::cancel && InstalledIsEqualOrNewer(installed, bundled, order);
  }
  return answer == ReplacementAnswer::replace ? mac::OSSystemExtensionReplacementActionReplace
                                              : mac::OSSystemExtensionReplacementActionCancel;
}

}  // namespace kestro::bridge
