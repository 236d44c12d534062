// Activation and deactivation requests over the framework's requests, each
// with its delegate proxy.
#import <SystemExtensions/SystemExtensions.h>

#import "Bridging.h"
#import "systemextensions/RequestDelegateProxy.h"
#import "systemextensions/RequestImpl.h"

namespace {

std::shared_ptr<mac::OSSystemExtensionRequest> makeRequest(bool activation, const std::string& identifier,
                                                           dispatch_queue_t _Nullable queue) {
  dispatch_queue_t target = queue != nil ? queue : dispatch_get_main_queue();
  NSString* extension = kestro::macos::toNSString(identifier);
  OSSystemExtensionRequest* request =
      activation ? [OSSystemExtensionRequest activationRequestForExtension:extension queue:target]
                 : [OSSystemExtensionRequest deactivationRequestForExtension:extension queue:target];
  KestroRequestDelegateProxy* proxy = [[KestroRequestDelegateProxy alloc] init];
  request.delegate = proxy;
  auto wrapped = std::make_shared<mac::OSSystemExtensionRequest>(
      std::make_unique<mac::OSSystemExtensionRequest::Impl>(request, proxy));
  [proxy setOwner:wrapped];
  return wrapped;
}

}  // namespace

namespace mac {

std::shared_ptr<OSSystemExtensionRequest> OSSystemExtensionRequest::activationRequestForExtension(
    std::string identifier, dispatch_queue_t queue) {
  return makeRequest(true, identifier, queue);
}

std::shared_ptr<OSSystemExtensionRequest> OSSystemExtensionRequest::deactivationRequestForExtension(
    std::string identifier, dispatch_queue_t queue) {
  return makeRequest(false, identifier, queue);
}

OSSystemExtensionRequest::OSSystemExtensionRequest(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OSSystemExtensionRequest::~OSSystemExtensionRequest() = default;

std::string OSSystemExtensionRequest::identifier() const {
  return kestro::macos::toStdString(impl_->request.identifier);
}

std::shared_ptr<OSSystemExtensionRequestDelegate> OSSystemExtensionRequest::delegate() const {
  std::lock_guard lock(impl_->delegateMutex);
  return impl_->delegate.lock();
}

void OSSystemExtensionRequest::setDelegate(const std::shared_ptr<OSSystemExtensionRequestDelegate>& delegate) {
  std::lock_guard lock(impl_->delegateMutex);
  impl_->delegate = delegate;
}

}  // namespace mac
