// The Objective-C face of a C++ provider source: adopts the framework's
// protocol and forwards each callback to the source until detached.
#pragma once

#import <CoreMediaIO/CMIOExtension.h>

#include <mac/CMIOExtension.h>

NS_ASSUME_NONNULL_BEGIN

@interface KestroProviderSourceProxy : NSObject <CMIOExtensionProviderSource>
- (instancetype)initWithSource:(mac::CMIOExtensionProviderSource*)source NS_DESIGNATED_INITIALIZER;
- (instancetype)init NS_UNAVAILABLE;
// After this, every callback answers as if the source had nothing to give.
- (void)detach;
@end

NS_ASSUME_NONNULL_END
