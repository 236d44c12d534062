// The provider over the framework's provider. The C++ source's proxy lives as
// long as this object and is detached when it goes.
#import <CoreMediaIO/CMIOExtension.h>

#import "Bridging.h"
#import "framework/DeviceImpl.h"
#import "framework/ProviderSourceProxy.h"

#include <mutex>

struct mac::CMIOExtensionProvider::Impl {
  ::CMIOExtensionProvider* _Nonnull provider;  // the framework's class, not this one
  KestroProviderSourceProxy* _Nonnull proxy;
  CMIOExtensionProviderSource* source;
  std::mutex devicesMutex;
  std::vector<std::shared_ptr<CMIOExtensionDevice>> devices;

  Impl(::CMIOExtensionProvider* _Nonnull provider_, KestroProviderSourceProxy* _Nonnull proxy_,
       CMIOExtensionProviderSource* source_)
      : provider(provider_), proxy(proxy_), source(source_) {}
};

namespace mac {

CMIOExtensionProvider::CMIOExtensionProvider(CMIOExtensionProviderSource* source, dispatch_queue_t clientQueue) {
  KestroProviderSourceProxy* proxy = [[KestroProviderSourceProxy alloc] initWithSource:source];
  ::CMIOExtensionProvider* provider = [[::CMIOExtensionProvider alloc] initWithSource:proxy clientQueue:clientQueue];
  impl_ = std::make_unique<Impl>(provider, proxy, source);
}

CMIOExtensionProvider::~CMIOExtensionProvider() { [impl_->proxy detach]; }

void CMIOExtensionProvider::startServiceWithProvider(const std::shared_ptr<CMIOExtensionProvider>& provider) {
  if (!provider) {
    return;
  }
  [::CMIOExtensionProvider startServiceWithProvider:provider->impl().provider];
}

// The framework can stop a service only from macOS 14.4; before it the
// service ends with the extension's process, so there is nothing to do.
void CMIOExtensionProvider::stopServiceWithProvider(const std::shared_ptr<CMIOExtensionProvider>& provider) {
  if (!provider) {
    return;
  }
  if (@available(macOS 14.4, *)) {
    [::CMIOExtensionProvider stopServiceWithProvider:provider->impl().provider];
  }
}

CMIOExtensionProviderSource* CMIOExtensionProvider::source() const { return impl_->source; }

bool CMIOExtensionProvider::addDevice(const std::shared_ptr<CMIOExtensionDevice>& device, NSErrorSlot error) {
  ::NSError* failure = nil;
  if (![impl_->provider addDevice:kestro::macos::frameworkDevice(*device) error:&failure]) {
    if (error != nullptr) {
      *error = kestro::macos::toMacError(failure);
    }
    return false;
  }
  std::lock_guard lock(impl_->devicesMutex);
  impl_->devices.push_back(device);
  return true;
}

std::vector<std::shared_ptr<CMIOExtensionDevice>> CMIOExtensionProvider::devices() const {
  std::lock_guard lock(impl_->devicesMutex);
  return impl_->devices;
}

}  // namespace mac
