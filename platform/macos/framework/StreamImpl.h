// The framework's stream behind a mac::CMIOExtensionStream, for the device
// that adds it.
#pragma once

#import <CoreMediaIO/CMIOExtension.h>

#include <mac/CMIOExtension.h>

namespace kestro::macos {

::CMIOExtensionStream* _Nonnull frameworkStream(const mac::CMIOExtensionStream& stream);

}  // namespace kestro::macos
