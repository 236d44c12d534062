// Property keys (the properties objects are shared: platform/shared).
#include <mac/CMIOExtension.h>

namespace mac {

// Each key's text repeats its identifier, which keeps the texts distinct; a constant that is
// renamed needs its string changed with it.
const CMIOExtensionProperty CMIOExtensionPropertyProviderName = "CMIOExtensionPropertyProviderName";
const CMIOExtensionProperty CMIOExtensionPropertyProviderManufacturer = "CMIOExtensionPropertyProviderManufacturer";
const CMIOExtensionProperty CMIOExtensionPropertyDeviceTransportType = "CMIOExtensionPropertyDeviceTransportType";
const CMIOExtensionProperty CMIOExtensionPropertyDeviceModel = "CMIOExtensionPropertyDeviceModel";
const CMIOExtensionProperty CMIOExtensionPropertyDeviceIsSuspended = "CMIOExtensionPropertyDeviceIsSuspended";
// At namespace scope a const has internal linkage in C++ unless an earlier declaration says
// extern, so other files can link to these keys only if the included header declares them so.
const CMIOExtensionProperty CMIOExtensionPropertyStreamActiveFormatIndex =
    "CMIOExtensionPropertyStreamActiveFormatIndex";
const CMIOExtensionProperty CMIOExtensionPropertyStreamFrameDuration = "CMIOExtensionPropertyStreamFrameDuration";
const CMIOExtensionProperty CMIOExtensionPropertyStreamSinkBufferQueueSize =
    "CMIOExtensionPropertyStreamSinkBufferQueueSize";
const CMIOExtensionProperty CMIOExtensionPropertyStreamSinkBuffersRequiredForStartup =
    "CMIOExtensionPropertyStreamSinkBuffersRequiredForStartup";

}  // namespace mac
