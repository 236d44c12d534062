// The property keys of the mac:: interface (the properties objects are
// shared: platform/shared). The keys carry the text of the framework's own
// constants, so a key set crosses to the framework and back unchanged.
#import <CoreMediaIO/CMIOExtension.h>

#import "Bridging.h"

namespace mac {

const CMIOExtensionProperty CMIOExtensionPropertyProviderName = kestro::macos::toStdString(::CMIOExtensionPropertyProviderName);
const CMIOExtensionProperty CMIOExtensionPropertyProviderManufacturer =
    kestro::macos::toStdString(::CMIOExtensionPropertyProviderManufacturer);
const CMIOExtensionProperty CMIOExtensionPropertyDeviceTransportType =
    kestro::macos::toStdString(::CMIOExtensionPropertyDeviceTransportType);
const CMIOExtensionProperty CMIOExtensionPropertyDeviceModel = kestro::macos::toStdString(::CMIOExtensionPropertyDeviceModel);
const CMIOExtensionProperty CMIOExtensionPropertyDeviceIsSuspended =
    kestro::macos::toStdString(::CMIOExtensionPropertyDeviceIsSuspended);
const CMIOExtensionProperty CMIOExtensionPropertyStreamActiveFormatIndex =
    kestro::macos::toStdString(::CMIOExtensionPropertyStreamActiveFormatIndex);
const CMIOExtensionProperty CMIOExtensionPropertyStreamFrameDuration =
    kestro::macos::toStdString(::CMIOExtensionPropertyStreamFrameDuration);
const CMIOExtensionProperty CMIOExtensionPropertyStreamSinkBufferQueueSize =
    kestro::macos::toStdString(::CMIOExtensionPropertyStreamSinkBufferQueueSize);
const CMIOExtensionProperty CMIOExtensionPropertyStreamSinkBuffersRequiredForStartup =
    kestro::macos::toStdString(::CMIOExtensionPropertyStreamSinkBuffersRequiredForStartup);

}  // namespace mac
