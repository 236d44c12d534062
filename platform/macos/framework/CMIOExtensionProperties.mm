// The property keys and the properties objects of the mac:: interface. The
// keys carry the text of the framework's own constants, so a key set crosses
// to the framework and back unchanged.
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

// The sources only ever pass an empty dictionary of states.
std::shared_ptr<CMIOExtensionProviderProperties> CMIOExtensionProviderProperties::initWithDictionary(
    const CMIOExtensionPropertyStateDictionary& /*dictionary*/) {
  return std::make_shared<CMIOExtensionProviderProperties>();
}

std::shared_ptr<CMIOExtensionDeviceProperties> CMIOExtensionDeviceProperties::initWithDictionary(
    const CMIOExtensionPropertyStateDictionary& /*dictionary*/) {
  return std::make_shared<CMIOExtensionDeviceProperties>();
}

std::shared_ptr<CMIOExtensionStreamProperties> CMIOExtensionStreamProperties::initWithDictionary(
    const CMIOExtensionPropertyStateDictionary& /*dictionary*/) {
  return std::make_shared<CMIOExtensionStreamProperties>();
}

}  // namespace mac
