// Scripting of the SystemExtensions stand-in: what each submitted request
// reports, and a record of the requests and the delegates' answers.
//
// Each scriptNextRequest call scripts one future request, first in first
// out; a request with no script left is carried out for real: an activation
// starts the program of the extension in the main bundle (under the mapped
// "/Applications/"), a deactivation stops it (see platform/standin/ipc/README.md).
// The steps are delivered in order, each asynchronously on the request's queue.
// An empty script is a request that never answers. Steps after the first
// finish or failure are delivered too (duplicate completions). As on the
// platform, a replacement question that the delegate answers with cancel
// fails the request at once with OSSystemExtensionErrorRequestCanceled, and
// the rest of its script is dropped.
#pragma once

#include <mac/NSError.h>
#include <mac/SystemExtensions.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace standin::systemextensions {

// Which of the two factory methods made a request.
enum class RequestKind { activation, deactivation };

}  // namespace standin::systemextensions

// What the stand-in keeps per request.
struct mac::OSSystemExtensionRequest::Impl {
  standin::systemextensions::RequestKind kind;
  std::string identifier;
  dispatch_queue_t queue;
  std::mutex delegateMutex;
  std::weak_ptr<OSSystemExtensionRequestDelegate> delegate;
};

namespace standin::systemextensions {

// The replacement question, with the installed and the bundled extension's
// versions (either may be absent).
struct ReplacementStep {
  std::optional<std::string> installedVersion;
  std::optional<std::string> bundledVersion;
};
struct ApprovalStep {};
struct FinishStep {
  mac::OSSystemExtensionRequestResult result = mac::OSSystemExtensionRequestCompleted;
};
struct FailureStep {
  std::shared_ptr<mac::NSError> error;
};
using Step = std::variant<ReplacementStep, ApprovalStep, FinishStep, FailureStep>;

Step replacement(std::optional<std::string> installedVersion, std::optional<std::string> bundledVersion);
Step needsApproval();
Step finish(mac::OSSystemExtensionRequestResult result = mac::OSSystemExtensionRequestCompleted);
// An error in OSSystemExtensionErrorDomain, with a localized description
// only when one is given.
Step fail(std::optional<std::string> localizedDescription, mac::NSInteger code = mac::OSSystemExtensionErrorUnknown);

void scriptNextRequest(std::vector<Step> steps);
// Scripts not yet taken by a request.
size_t scriptedRequests();

struct SubmittedRequest {
  std::string identifier;
  RequestKind kind;
  // What the delegate answered to each replacement question, in order.
  std::vector<mac::OSSystemExtensionReplacementAction> replacementAnswers;
  // Its first finish or failure has been delivered.
  bool finished = false;
};
// Every submitted request since the last reset, in submission order.
std::vector<SubmittedRequest> submittedRequests();
// Requests the manager keeps alive because they have not finished.
size_t outstandingRequests();

// Delivers further steps, as above, to the request with that index in
// submittedRequests(); false when it no longer exists.
bool continueRequest(size_t index, std::vector<Step> steps);

// Forgets scripts and records and lets go of outstanding requests. Steps
// already handed to a queue are still delivered.
void reset();

}  // namespace standin::systemextensions
