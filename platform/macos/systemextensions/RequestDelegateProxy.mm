#import "systemextensions/RequestDelegateProxy.h"

#import "Bridging.h"

#include <mutex>

namespace {

std::shared_ptr<mac::OSSystemExtensionProperties> toMacProperties(OSSystemExtensionProperties* properties) {
  // The framework types bundleVersion as never nil; a bundle without one still reads as absent.
  NSString* _Nullable version = properties.bundleVersion;
  std::optional<std::string> bundleVersion;
  if (version != nil) {
    bundleVersion = kestro::macos::toStdString(version);
  }
  return std::make_shared<mac::OSSystemExtensionProperties>(kestro::macos::toStdString(properties.bundleIdentifier),
                                                            std::move(bundleVersion));
}

}  // namespace

@implementation KestroRequestDelegateProxy {
  std::mutex _mutex;
  std::weak_ptr<mac::OSSystemExtensionRequest> _owner;
  std::shared_ptr<mac::OSSystemExtensionRequest> _keptOwner;
}

- (void)setOwner:(const std::shared_ptr<mac::OSSystemExtensionRequest>&)owner {
  std::lock_guard lock(_mutex);
  _owner = owner;
}

- (void)keepOwnerUntilFinished {
  std::lock_guard lock(_mutex);
  _keptOwner = _owner.lock();
}

- (std::shared_ptr<mac::OSSystemExtensionRequest>)owner {
  std::lock_guard lock(_mutex);
  return _owner.lock();
}

// Called last in a finishing callback: the kept request may own this proxy,
// so self stays retained until the request is gone.
- (void)finished {
  KestroRequestDelegateProxy* keepSelf = self;
  std::shared_ptr<mac::OSSystemExtensionRequest> released;
  {
    std::lock_guard lock(_mutex);
    released = std::move(_keptOwner);
  }
  released.reset();
  (void)keepSelf;
}

- (OSSystemExtensionReplacementAction)request:(OSSystemExtensionRequest*)request
                  actionForReplacingExtension:(OSSystemExtensionProperties*)existing
                                withExtension:(OSSystemExtensionProperties*)ext {
  const auto owner = [self owner];
  const auto delegate = owner ? owner->delegate() : nullptr;
  if (!delegate) {
    // Nobody to ask: keep what is installed.
    return OSSystemExtensionReplacementActionCancel;
  }
  try {
    return static_cast<OSSystemExtensionReplacementAction>(delegate->requestActionForReplacingExtensionWithExtension(
        owner, toMacProperties(existing), toMacProperties(ext)));
  } catch (...) {
    return OSSystemExtensionReplacementActionCancel;
  }
}

- (void)requestNeedsUserApproval:(OSSystemExtensionRequest*)request {
  const auto owner = [self owner];
  if (const auto delegate = owner ? owner->delegate() : nullptr) {
    try {
      delegate->requestNeedsUserApproval(owner);
    } catch (...) {
    }
  }
}

- (void)request:(OSSystemExtensionRequest*)request didFinishWithResult:(OSSystemExtensionRequestResult)result {
  const auto owner = [self owner];
  if (const auto delegate = owner ? owner->delegate() : nullptr) {
    try {
      delegate->requestDidFinishWithResult(owner, static_cast<mac::OSSystemExtensionRequestResult>(result));
    } catch (...) {
    }
  }
  [self finished];
}

- (void)request:(OSSystemExtensionRequest*)request didFailWithError:(NSError*)error {
  const auto owner = [self owner];
  if (const auto delegate = owner ? owner->delegate() : nullptr) {
    try {
      delegate->requestDidFailWithError(owner, kestro::macos::toMacError(error));
    } catch (...) {
    }
  }
  [self finished];
}

@end
