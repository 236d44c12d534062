/*
 * Decides what becomes of an activation, replacement or deactivation request from facts the caller
 * has gathered, and words the failures. The functions keep no state and start or stop nothing: the
 * caller reads the step and carries it out. Checks run in a fixed order and the first that fails
 * gives the error, so a request with several problems reports just one.
 */
#include "ActivationRules.h"

#include "ipc/transport/RuntimeFolder.h"

namespace standin::ipc {
namespace {

// Appended, not "\"" + std::string(text): GCC 12's optimiser falsely warns
// (-Wrestrict) about the insert at the front that operator+ makes there.
std::string quoted(std::string_view text) {
  std::string result(1, '"');
  result.append(text).push_back('"');
  return result;
}

// Shared by activation and deactivation; action is the verb put into the message. The identifier
// is checked before the place, so a malformed one is reported even when the app is also in the
// wrong folder.
std::optional<RequestFailure> placeFailure(std::string_view identifier, std::string_view applicationPath,
                                           const char* action) {
  if (!isBundleIdentifier(identifier)) {
    return RequestFailure{mac::OSSystemExtensionErrorExtensionNotFound,
                          quoted(identifier) + " is not a system extension identifier."};
  }
  if (!applicationPath.starts_with(kApplicationsPrefix)) {
    return RequestFailure{mac::OSSystemExtensionErrorUnsupportedParentBundleLocation,
                          "The app must be in /Applications to " + std::string(action) +
                              " its system extension; it is at " + std::string(applicationPath) + "."};
  }
  return std::nullopt;
}

}  // namespace

// The bundle is judged before extensionActive is looked at, so a missing or invalid bundle fails
// without the delegate being asked and leaves a running extension alone. In the failing cases
// bundle.detail becomes the end of the sentence, so it should come without a full stop.
ActivationDecision decideActivation(std::string_view identifier, std::string_view applicationPath,
                                    const BundleReading& bundle, bool extensionActive) {
  if (auto failure = placeFailure(identifier, applicationPath, "activate")) {
    return {ActivationStep::Fail, *failure};
  }
  switch (bundle.problem) {
    case BundleProblem::Missing:
      return {ActivationStep::Fail,
              {mac::OSSystemExtensionErrorExtensionNotFound,
               "No system extension " + quoted(identifier) + " in the app bundle: " + bundle.detail + "."}};
    case BundleProblem::Invalid:
      return {ActivationStep::Fail,
              {mac::OSSystemExtensionErrorValidationFailed,
               "The system extension " + quoted(identifier) + " is not valid: " + bundle.detail + "."}};
    case BundleProblem::None:
      break;
  }
  return {extensionActive ? ActivationStep::AskReplacement : ActivationStep::Launch, {}};
}

ReplacementDecision decideReplacement(std::string_view identifier, mac::OSSystemExtensionReplacementAction answer) {
  // Only an explicit Replace goes on. Any other answer, including the Cancel that stands for a
  // vanished delegate, is reported as a canceled request.
  if (answer == mac::OSSystemExtensionReplacementActionReplace) {
    return {ReplacementStep::StopThenLaunch, {}};
  }
  return {ReplacementStep::Fail,
          {mac::OSSystemExtensionErrorRequestCanceled,
           "The request to replace the active system extension " + quoted(identifier) + " was canceled."}};
}

// Takes no bundle reading, so an active extension can still be stopped when its bundle has gone
// from the app or become invalid.
DeactivationDecision decideDeactivation(std::string_view identifier, std::string_view applicationPath,
                                        bool extensionActive) {
  if (auto failure = placeFailure(identifier, applicationPath, "deactivate")) {
    return {DeactivationStep::Fail, *failure};
  }
  if (!extensionActive) {
    return {DeactivationStep::Fail,
            {mac::OSSystemExtensionErrorExtensionNotFound,
             "The system extension " + quoted(identifier) + " is not active."}};
  }
  // Reached only with extensionActive true, so the caller may use its active record without
  // another check.
  return {DeactivationStep::Stop, {}};
}

RequestFailure endedAtStart(std::string_view identifier, std::string_view logPath) {
  return {mac::OSSystemExtensionErrorUnknown, "The system extension " + quoted(identifier) +
                                                  " ended as it started; its output is in " + std::string(logPath) +
                                                  "."};
}

// The time is told in whole seconds: a value of 10 reads "no camera within 10 s". The text also
// says the program was stopped, so the caller must stop it before delivering this.
RequestFailure neverPublished(std::string_view identifier, int seconds, std::string_view logPath) {
  return {mac::OSSystemExtensionErrorUnknown, "The system extension " + quoted(identifier) + " started but published " +
                                                  "no camera within " + std::to_string(seconds) +
                                                  " s, and was stopped; its output is in " + std::string(logPath) +
                                                  "."};
}

// The reason is set between a colon and a full stop, so it should be a phrase without its own end
// mark.
RequestFailure notStarted(std::string_view identifier, std::string_view reason) {
  return {mac::OSSystemExtensionErrorUnknown,
          "The system extension " + quoted(identifier) + " could not be started: " + std::string(reason) + "."};
}

// The refusal goes in parentheses as given, which keeps the cause visible beside the general
// statement.
RequestFailure runtimeFolderUnusable(std::string_view identifier, std::string_view refusal) {
  return {mac::OSSystemExtensionErrorUnknown, "The system extension " + quoted(identifier) +
                                                  " cannot be run: the runtime folder is refused (" +
                                                  std::string(refusal) + ")."};
}

// For a stop that failed, both in deactivation and before a replacement's launch.
RequestFailure notStopped(std::string_view identifier) {
  return {mac::OSSystemExtensionErrorUnknown, "The system extension " + quoted(identifier) + " did not stop."};
}

}  // namespace standin::ipc
