/*
 * Builds activation and deactivation requests that differ in their kind, and guards a weakly held
 * delegate with a mutex.
 */
#include <SystemExtensions/SystemExtensions.h>

namespace mac {

// A null queue is replaced by the main queue.
OSSystemExtensionRequest::OSSystemExtensionRequest(Kind kind, std::string identifier, dispatch_queue_t queue)
    : kind_(kind), identifier_(std::move(identifier)), queue_(queue ? std::move(queue) : dispatch_get_main_queue()) {}

std::shared_ptr<OSSystemExtensionRequest> OSSystemExtensionRequest::activationRequestForExtension(
    std::string identifier, dispatch_queue_t queue) {
  return std::make_shared<OSSystemExtensionRequest>(Kind::activation, std::move(identifier), std::move(queue));
}

std::shared_ptr<OSSystemExtensionRequest> OSSystemExtensionRequest::deactivationRequestForExtension(
    std::string identifier, dispatch_queue_t queue) {
  return std::make_shared<OSSystemExtensionRequest>(Kind::deactivation, std::move(identifier), std::move(queue));
}

// Gives the caller a strong reference that keeps the delegate alive while in use, or null once the
// delegate is gone or if none was set.
std::shared_ptr<OSSystemExtensionRequestDelegate> OSSystemExtensionRequest::delegate() const {
  std::lock_guard guard(delegateMutex_);
  return delegate_.lock();
}

void OSSystemExtensionRequest::setDelegate(const std::shared_ptr<OSSystemExtensionRequestDelegate>& delegate) {
  std::lock_guard guard(delegateMutex_);
  delegate_ = delegate;
}

}  // namespace mac
