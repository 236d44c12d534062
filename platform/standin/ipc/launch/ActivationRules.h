// What the system-extension manager does with a request that no test
// scripted, as plain decisions over what it found: the application's place,
// the extension bundle, and the extension already active. The errors carry
// the platform's codes and a description a person can act on.
#pragma once

#include <mac/SystemExtensions.h>

#include <optional>
#include <string>
#include <string_view>

#include "ExtensionBundle.h"

namespace standin::ipc {

struct RequestFailure {
  mac::NSInteger code = mac::OSSystemExtensionErrorUnknown;
  std::string description;
};

enum class ActivationStep {
  Fail,            // report `failure`
  Launch,          // start the bundled program
  AskReplacement,  // ask the delegate, with both versions, whether to replace the active one
};
struct ActivationDecision {
  ActivationStep step = ActivationStep::Fail;
  RequestFailure failure;
};
ActivationDecision decideActivation(std::string_view identifier, std::string_view applicationPath,
                                    const BundleReading& bundle, bool extensionActive);

enum class ReplacementStep { Fail, StopThenLaunch };
struct ReplacementDecision {
  ReplacementStep step = ReplacementStep::Fail;
  RequestFailure failure;
};
ReplacementDecision decideReplacement(std::string_view identifier, mac::OSSystemExtensionReplacementAction answer);

enum class DeactivationStep { Fail, Stop };
struct DeactivationDecision {
  DeactivationStep step = DeactivationStep::Fail;
  RequestFailure failure;
};
DeactivationDecision decideDeactivation(std::string_view identifier, std::string_view applicationPath,
                                        bool extensionActive);

// The launched program ended before it published anything.
RequestFailure endedAtStart(std::string_view identifier, std::string_view logPath);
// The launched program ran past the activation's deadline without publishing.
RequestFailure neverPublished(std::string_view identifier, int seconds, std::string_view logPath);
RequestFailure notStarted(std::string_view identifier, std::string_view reason);
RequestFailure notStopped(std::string_view identifier);
// The stand-in's runtime folder, where extensions publish, cannot be used.
RequestFailure runtimeFolderUnusable(std::string_view identifier, std::string_view refusal);

}  // namespace standin::ipc
