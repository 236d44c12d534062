// The activation state and the submission of activation and deactivation
// requests. gCameraStatus and gLastError are guarded by the activation-state
// lock (the object monitor of the shared process-information object);
// gActivationRequestPending and gActivationDelegates belong to the main
// dispatch queue and have no lock. Lock order: a delegate's lock, then the
// activation-state lock; gWriterMutex is never held with either.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kestro::bridge {

class ZovaVavoRiveSystemExtensionDelegate;

// Immutable texts, replaced whole, so a reader may keep its reference and
// read it after letting go of the lock. Null reads as "unknown" and "".
// They are never destroyed (see common/NeverDestroyed.h).
extern std::shared_ptr<const std::string>& gCameraStatus;
extern std::shared_ptr<const std::string>& gLastError;
extern bool gActivationRequestPending;
// Keeps each request's delegate alive until its request completes (the
// request holds it weakly); made on the first submission.
extern std::optional<std::set<std::shared_ptr<ZovaVavoRiveSystemExtensionDelegate>>>& gActivationDelegates;

// Stores copies of both texts in one critical section; any thread.
void SetActivationState(std::string_view status, std::string_view message);

// The two texts as one matching pair: references taken under the lock,
// texts read after it.
struct ActivationTexts {
  std::string cameraStatus;
  std::string lastError;
};
ActivationTexts CopyActivationTexts();

// The submission step (main dispatch queue): dropped while a request is
// pending; otherwise makes the request and its delegate and submits it.
void SubmitExtensionRequest(bool deactivating);

}  // namespace kestro::bridge
