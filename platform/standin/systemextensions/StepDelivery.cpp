/*
 * Turns a list of steps into messages to a request's delegate. deliverSteps queues one block per
 * step, and deliverStep chooses the message by the step's type, then reports answers and endings
 * to the ledger. The blocks share the record's canceled flag, through which a cancelled
 * replacement silences the steps behind it. The request's queue has to be serial, both for steps
 * to run in order and for that flag to need no lock.
 */
#include <mac/NSError.h>

#include <string>
#include <type_traits>

#include "RequestLedger.h"

namespace standin::systemextensions {
namespace {

std::shared_ptr<mac::NSError> canceledError(const std::string& identifier) {
  return mac::NSError::errorWithDomain(
      mac::OSSystemExtensionErrorDomain, mac::OSSystemExtensionErrorRequestCanceled,
      {{mac::NSLocalizedDescriptionKey,
        "The request to replace the active system extension \"" + identifier + "\" was canceled."}});
}

// One step on the request's queue. A delegate that is gone is not messaged,
// as a message to nil does nothing.
void deliverStep(const std::shared_ptr<mac::OSSystemExtensionRequest>& request,
                 const std::shared_ptr<RequestRecord>& record, const Step& step) {
  // Blocks queued before the cancel still run and end here. For replacement, approval, finish with
  // the first answered by cancel, the delegate hears the replacement question and one failure, and
  // the last two steps return at once.
  if (record->canceled) {
    return;
  }
  // Looked up again for each step, so a delegate set between two steps receives the later one. The
  // local pointer keeps it alive during the call.
  std::shared_ptr<mac::OSSystemExtensionRequestDelegate> delegate = request->delegate();
  std::visit(
      [&](const auto& what) {
        using Kind = std::decay_t<decltype(what)>;
        if constexpr (std::is_same_v<Kind, ReplacementStep>) {
          if (delegate) {
            auto existing =
                std::make_shared<mac::OSSystemExtensionProperties>(request->identifier(), what.installedVersion);
            auto bundled =
                std::make_shared<mac::OSSystemExtensionProperties>(request->identifier(), what.bundledVersion);
            const auto answer = delegate->requestActionForReplacingExtensionWithExtension(request, existing, bundled);
            RequestLedger::shared().recordAnswer(record, answer);
            // As the platform does: a cancelled replacement fails the request
            // at once, and nothing else of it is reported.
            if (answer == mac::OSSystemExtensionReplacementActionCancel) {
              record->canceled = true;
              delegate->requestDidFailWithError(request, canceledError(request->identifier()));
              // Comes after the failure message, so the request still counts as outstanding while
              // its delegate is being told.
              RequestLedger::shared().markFinished(record);
            }
          }
        } else if constexpr (std::is_same_v<Kind, ApprovalStep>) {
          if (delegate) {
            delegate->requestNeedsUserApproval(request);
          }
        } else if constexpr (std::is_same_v<Kind, FinishStep>) {
          if (delegate) {
            delegate->requestDidFinishWithResult(request, what.result);
          }
          // Outside the delegate check: a request with nobody listening ends too, otherwise the
          // ledger would keep it alive until reset.
          RequestLedger::shared().markFinished(record);
        } else {
          if (delegate) {
            delegate->requestDidFailWithError(request, what.error);
          }
          RequestLedger::shared().markFinished(record);
        }
      },
      step);
}

}  // namespace

void deliverSteps(const std::shared_ptr<mac::OSSystemExtensionRequest>& request,
                  const std::shared_ptr<RequestRecord>& record, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    // Captured by value because the block runs later: the shared pointers hold request and record
    // until then, and the step is copied as the caller's vector may be gone.
    dispatch_async(request->impl().queue, [request, record, step] { deliverStep(request, record, step); });
  }
}

}  // namespace standin::systemextensions
