// Properties objects between the mac:: interface and the framework, with the
// values typed as the SDK types them: counts and indexes as NSNumber, text as
// NSString, frame durations as a CMTime dictionary. A value of the wrong
// class from the framework reads as absent.
#pragma once

#import <CoreMediaIO/CMIOExtension.h>

#include <mac/CMIOExtension.h>

#include <memory>

NS_ASSUME_NONNULL_BEGIN

namespace kestro::macos {

CMIOExtensionProviderProperties* toFramework(const mac::CMIOExtensionProviderProperties& properties);
CMIOExtensionDeviceProperties* toFramework(const mac::CMIOExtensionDeviceProperties& properties);
CMIOExtensionStreamProperties* toFramework(const mac::CMIOExtensionStreamProperties& properties);

std::shared_ptr<mac::CMIOExtensionProviderProperties> fromFramework(CMIOExtensionProviderProperties* properties);
std::shared_ptr<mac::CMIOExtensionDeviceProperties> fromFramework(CMIOExtensionDeviceProperties* properties);
std::shared_ptr<mac::CMIOExtensionStreamProperties> fromFramework(CMIOExtensionStreamProperties* properties);

// An error for a callback whose C++ source is gone or failed unexpectedly.
NSError* sourceUnavailableError();

}  // namespace kestro::macos

NS_ASSUME_NONNULL_END
