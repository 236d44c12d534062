#include "activation/ActivationRules.h"

#include "addon/Messages.h"

namespace kestro::bridge {

std::optional<ActivationState> ApplicationLocationError(std::string_view bundlePath, bool deactivating) {
  if (bundlePath.starts_with(kApplicationsFolder)) {
    return std::nullopt;
  }
  return ActivationState{kActivationError, DesktopProductName() + " must be installed in /Applications before " +
                                               (deactivating ? "disabling " : "activating ") + DesktopCameraName() +
                                               "."};
}

std::optional<ActivationState> BeginSubmission(bool& requestPending, bool deactivating) {
  if (requestPending) {
    return std::nullopt;
  }
  requestPending = true;
  return ActivationState{deactivating ? kDeactivationRequested : kActivationRequested, ""};
}

ActivationState ApprovalState(const ActivationRequestOutcome& request) {
  return {request.deactivating ? kDeactivationAwaitingUserApproval : kAwaitingUserApproval, ""};
}

ActivationState FinishedState(const ActivationRequestOutcome& request, long result) {
  constexpr long kWillCompleteAfterReboot = 1;
  if (result == kWillCompleteAfterReboot) {
    return {kRestartRequired, std::string("Restart your Mac to finish ") +
                                  (request.deactivating ? "disabling " : "enabling ") + DesktopCameraName() + "."};
  }
  return {request.deactivating ? kDeactivationCompleted : kActivationCompleted, ""};
}

ActivationState FailedState(std::string_view description) { return {kActivationError, std::string(description)}; }

ActivationState FailedState(const ActivationRequestOutcome& request, bool requestCanceled,
                            std::string_view description) {
  if (requestCanceled && request.keptInstalledExtension && !request.deactivating) {
    return {kActivationCompleted, ""};
  }
  return FailedState(description);
}

std::optional<ActivationState> FinishRequest(ActivationRequestOutcome& request, bool& requestPending,
                                             const ActivationState& state) {
  if (request.completed) {
    return std::nullopt;
  }
  request.completed = true;
  requestPending = false;
  return state;
}

}  // namespace kestro::bridge
