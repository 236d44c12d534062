// What a mac::OSSystemExtensionRequest holds on macOS: the framework's
// request, the delegate proxy it reports to, and the C++ delegate, weakly.
#pragma once

#import <SystemExtensions/SystemExtensions.h>

#import "systemextensions/RequestDelegateProxy.h"

#include <mac/SystemExtensions.h>

#include <memory>
#include <mutex>

struct mac::OSSystemExtensionRequest::Impl {
  ::OSSystemExtensionRequest* _Nonnull request;  // the framework's class, not this one
  KestroRequestDelegateProxy* _Nonnull proxy;
  std::mutex delegateMutex;
  std::weak_ptr<OSSystemExtensionRequestDelegate> delegate;

  Impl(::OSSystemExtensionRequest* _Nonnull request_, KestroRequestDelegateProxy* _Nonnull proxy_)
      : request(request_), proxy(proxy_) {}
};
