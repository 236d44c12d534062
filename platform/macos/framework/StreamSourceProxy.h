// The Objective-C face of a C++ stream source: adopts the framework's
// protocol and forwards each callback to the source until detached.
#pragma once

#import <CoreMediaIO/CMIOExtension.h>

#include <mac/CMIOExtension.h>

NS_ASSUME_NONNULL_BEGIN

@interface KestroStreamSourceProxy : NSObject <CMIOExtensionStreamSource>
- (instancetype)initWithSource:(mac::CMIOExtensionStreamSource*)source NS_DESIGNATED_INITIALIZER;
- (instancetype)init NS_UNAVAILABLE;
- (void)detach;
@end

NS_ASSUME_NONNULL_END
