/*
 * Builds activation and deactivation requests and gives access to what they carry. Both factories
 * go through one helper that fills the Impl before the request object exists, so kind, identifier
 * and queue are set from the start, while the delegate is attached later. The delegate is held
 * weakly behind its own mutex, so it may be replaced on one thread while another is reading it.
 */
#include <StandIn/SystemExtensionsControl.h>
#include <mac/SystemExtensions.h>

namespace mac {

using standin::systemextensions::RequestKind;

namespace {

std::shared_ptr<OSSystemExtensionRequest> makeRequest(RequestKind kind, std::string identifier,
                                                      dispatch_queue_t queue) {
  auto impl = std::make_unique<OSSystemExtensionRequest::Impl>();
  impl->kind = kind;
  impl->identifier = std::move(identifier);
  // A null queue becomes the main queue, so deliverSteps has somewhere to dispatch to.
  impl->queue = queue ? std::move(queue) : dispatch_get_main_queue();
  return std::make_shared<OSSystemExtensionRequest>(std::move(impl));
}

}  // namespace

OSSystemExtensionRequest::OSSystemExtensionRequest(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OSSystemExtensionRequest::~OSSystemExtensionRequest() = default;

std::shared_ptr<OSSystemExtensionRequest> OSSystemExtensionRequest::activationRequestForExtension(
    std::string identifier, dispatch_queue_t queue) {
  return makeRequest(RequestKind::activation, std::move(identifier), std::move(queue));
}

std::shared_ptr<OSSystemExtensionRequest> OSSystemExtensionRequest::deactivationRequestForExtension(
    std::string identifier, dispatch_queue_t queue) {
  return makeRequest(RequestKind::deactivation, std::move(identifier), std::move(queue));
}

std::string OSSystemExtensionRequest::identifier() const { return impl_->identifier; }

std::shared_ptr<OSSystemExtensionRequestDelegate> OSSystemExtensionRequest::delegate() const {
  std::lock_guard guard(impl_->delegateMutex);
  // Null when no delegate was set or it has since been destroyed; otherwise the returned pointer
  // keeps it alive while the caller messages it.
  return impl_->delegate.lock();
}

void OSSystemExtensionRequest::setDelegate(const std::shared_ptr<OSSystemExtensionRequestDelegate>& delegate) {
  std::lock_guard guard(impl_->delegateMutex);
  impl_->delegate = delegate;
}

}  // namespace mac
