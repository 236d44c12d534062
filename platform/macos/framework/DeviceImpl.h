// The framework's device behind a mac::CMIOExtensionDevice, for the provider
// that adds it.
#pragma once

#import <CoreMediaIO/CMIOExtension.h>

#include <mac/CMIOExtension.h>

namespace kestro::macos {

::CMIOExtensionDevice* _Nonnull frameworkDevice(const mac::CMIOExtensionDevice& device);

}  // namespace kestro::macos
