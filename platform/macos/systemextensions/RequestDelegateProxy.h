// The Objective-C delegate of a system-extension request: the framework holds
// it weakly, the request's C++ object owns it, and it forwards the four
// callbacks, on the request's queue, to the C++ delegate while one is set.
#pragma once

#import <SystemExtensions/SystemExtensions.h>

#include <mac/SystemExtensions.h>

#include <memory>

NS_ASSUME_NONNULL_BEGIN

@interface KestroRequestDelegateProxy : NSObject <OSSystemExtensionRequestDelegate>
// The C++ request the callbacks name; held weakly.
- (void)setOwner:(const std::shared_ptr<mac::OSSystemExtensionRequest>&)owner;
// From submission to the request's finish or failure the proxy keeps its C++
// request alive, as the manager keeps the framework's request.
- (void)keepOwnerUntilFinished;
@end

NS_ASSUME_NONNULL_END
