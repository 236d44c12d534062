// The activation state machine: the state words and their messages, the
// pending rule of submissions, the first-completion rule of each request and
// the "/Applications/" rule of install and uninstall. Plain logic; the
// delegate and the Node-API functions only forward platform callbacks here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestro::bridge {

inline constexpr const char* kActivationUnknown = "unknown";
inline constexpr const char* kActivationRequested = "activation-requested";
inline constexpr const char* kDeactivationRequested = "deactivation-requested";
inline constexpr const char* kAwaitingUserApproval = "awaiting-user-approval";
inline constexpr const char* kDeactivationAwaitingUserApproval = "deactivation-awaiting-user-approval";
inline constexpr const char* kActivationCompleted = "activation-completed";
inline constexpr const char* kDeactivationCompleted = "deactivation-completed";
inline constexpr const char* kRestartRequired = "restart-required";
inline constexpr const char* kActivationError = "error";

// Only a bundle under this folder may ask for activation or deactivation.
inline constexpr std::string_view kApplicationsFolder = "/Applications/";

// The state word and the message that goes with it; always stored together.
struct ActivationState {
  std::string word = kActivationUnknown;
  std::string message;

  bool operator==(const ActivationState&) const = default;
};

// The fields of one request's delegate.
struct ActivationRequestOutcome {
  bool completed = false;
  bool deactivating = false;
  // Its last replacement answer was cancel because the installed extension
  // is the same version as the bundled one or newer.
  bool keptInstalledExtension = false;
};

// install and uninstall: no state when the bundle lies under
// "/Applications/" (exact, case-sensitive), otherwise the error state to set
// and to return as the call's "error".
std::optional<ActivationState> ApplicationLocationError(std::string_view bundlePath, bool deactivating);

// The submission step: dropped (no state) while a request is pending;
// otherwise marks one pending and gives the state to set on submission.
std::optional<ActivationState> BeginSubmission(bool& requestPending, bool deactivating);

// requestNeedsUserApproval: the request stays pending and may still complete.
ActivationState ApprovalState(const ActivationRequestOutcome& request);
// request:didFinishWithResult:, where result 1 means "after a reboot".
ActivationState FinishedState(const ActivationRequestOutcome& request, long result);
// request:didFailWithError:, with the error's localized description ("" for none).
ActivationState FailedState(std::string_view description);
// The same, knowing the request and whether the error is SystemExtensions'
// "request canceled": an activation that failed only because its own delegate
// kept an equal or newer installed extension completes, with no message (the
// installed extension serves). Every other failure is an error.
ActivationState FailedState(const ActivationRequestOutcome& request, bool requestCanceled,
                            std::string_view description);

// finishWithError:status:, the single completion path: the first completion
// of a request marks it completed, clears the pending flag and gives the state
// to set; every later one gives nothing. Call it under the delegate's lock.
std::optional<ActivationState> FinishRequest(ActivationRequestOutcome& request, bool& requestPending,
                                             const ActivationState& state);

}  // namespace kestro::bridge
