/*
 * Gives tests their handle on the request ledger: small factories build steps, and the other
 * functions forward to the shared instance. A script has to be queued before its request is
 * admitted, because it is handed over at that moment. Steps for a request already admitted go
 * through continueRequest, which finds it by its place in submission order.
 */
#include <StandIn/SystemExtensionsControl.h>

#include "RequestLedger.h"

namespace standin::systemextensions {

Step replacement(std::optional<std::string> installedVersion, std::optional<std::string> bundledVersion) {
  return ReplacementStep{std::move(installedVersion), std::move(bundledVersion)};
}

Step needsApproval() { return ApprovalStep{}; }

Step finish(mac::OSSystemExtensionRequestResult result) { return FinishStep{result}; }

Step fail(std::optional<std::string> localizedDescription, mac::NSInteger code) {
  std::map<mac::NSErrorUserInfoKey, std::string> userInfo;
  // Without a description the key is left out of userInfo altogether.
  if (localizedDescription) {
    userInfo[mac::NSLocalizedDescriptionKey] = std::move(*localizedDescription);
  }
  return FailureStep{mac::NSError::errorWithDomain(mac::OSSystemExtensionErrorDomain, code, std::move(userInfo))};
}

void scriptNextRequest(std::vector<Step> steps) { RequestLedger::shared().script(std::move(steps)); }

size_t scriptedRequests() { return RequestLedger::shared().scripted(); }

std::vector<SubmittedRequest> submittedRequests() { return RequestLedger::shared().records(); }

size_t outstandingRequests() { return RequestLedger::shared().outstanding(); }

bool continueRequest(size_t index, std::vector<Step> steps) {
  std::shared_ptr<RequestRecord> record = RequestLedger::shared().record(index);
  // The record's reference is weak, so this gives null once the ledger has let the request go and
  // nobody else holds it. An index past the end ends in the same false.
  std::shared_ptr<mac::OSSystemExtensionRequest> request = record ? record->request.lock() : nullptr;
  if (!request) {
    return false;
  }
  deliverSteps(request, record, steps);
  // True means the steps were queued, not that they have been delivered.
  return true;
}

void reset() { RequestLedger::shared().reset(); }

}  // namespace standin::systemextensions
