// The delegate of one activation or deactivation request: it turns the
// system's callbacks into activation states, completes its request once and
// lets the bridge drop it then. Callbacks arrive on the main dispatch queue.
#pragma once

#include <mac/NSError.h>
#include <mac/SystemExtensions.h>
#include <mac/NSObject.h>

#include <memory>
#include <string>

#include "activation/ActivationRules.h"

namespace kestro::bridge {

class ZovaVavoRiveSystemExtensionDelegate : public mac::NSObject, public mac::OSSystemExtensionRequestDelegate {
 public:
  // finishWithError:status:, the single completion path: under the
  // delegate's own lock, the first call stores the state ("" for no
  // message); later ones do nothing.
  void finishWithError(const std::string& message, const std::string& status);

  void requestDidFinishWithResult(const std::shared_ptr<mac::OSSystemExtensionRequest>& request,
                                  mac::OSSystemExtensionRequestResult result) override;
  void requestDidFailWithError(const std::shared_ptr<mac::OSSystemExtensionRequest>& request,
                               const std::shared_ptr<mac::NSError>& error) override;
  void requestNeedsUserApproval(const std::shared_ptr<mac::OSSystemExtensionRequest>& request) override;
  mac::OSSystemExtensionReplacementAction requestActionForReplacingExtensionWithExtension(
      const std::shared_ptr<mac::OSSystemExtensionRequest>& request,
      const std::shared_ptr<mac::OSSystemExtensionProperties>& existing,
      const std::shared_ptr<mac::OSSystemExtensionProperties>& extension) override;

  // Plain accessors; finishWithError reads and sets `completed` under the
  // delegate's own lock.
  bool completed() const { return fields_.completed; }
  void setCompleted(bool completed) { fields_.completed = completed; }
  bool deactivating() const { return fields_.deactivating; }
  void setDeactivating(bool deactivating) { fields_.deactivating = deactivating; }

 private:
  ActivationRequestOutcome fields_;
};

}  // namespace kestro::bridge
