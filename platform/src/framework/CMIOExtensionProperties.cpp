// Property keys and the three properties objects.
#include <mac/CMIOExtension.h>

namespace mac {

// Each key's text is its constant's own name. A misspelt text would still compile, but would no
// longer match code that spells the key itself. Constants at namespace scope are private to their
// file by default, so other files can link to these only through an extern declaration.
const CMIOExtensionProperty CMIOExtensionPropertyProviderName = "CMIOExtensionPropertyProviderName";
const CMIOExtensionProperty CMIOExtensionPropertyProviderManufacturer = "CMIOExtensionPropertyProviderManufacturer";
const CMIOExtensionProperty CMIOExtensionPropertyDeviceTransportType = "CMIOExtensionPropertyDeviceTransportType";
const CMIOExtensionProperty CMIOExtensionPropertyDeviceModel = "CMIOExtensionPropertyDeviceModel";
const CMIOExtensionProperty CMIOExtensionPropertyDeviceIsSuspended = "CMIOExtensionPropertyDeviceIsSuspended";
const CMIOExtensionProperty CMIOExtensionPropertyStreamActiveFormatIndex =
    "CMIOExtensionPropertyStreamActiveFormatIndex";
const CMIOExtensionProperty CMIOExtensionPropertyStreamFrameDuration = "CMIOExtensionPropertyStreamFrameDuration";
const CMIOExtensionProperty CMIOExtensionPropertyStreamSinkBufferQueueSize =
    "CMIOExtensionPropertyStreamSinkBufferQueueSize";
const CMIOExtensionProperty CMIOExtensionPropertyStreamSinkBuffersRequiredForStartup =
    "CMIOExtensionPropertyStreamSinkBuffersRequiredForStartup";

// The property states of the dictionary are not modelled: every field starts absent.
std::shared_ptr<CMIOExtensionProviderProperties> CMIOExtensionProviderProperties::initWithDictionary(
    const CMIOExtensionPropertyStateDictionary& /*dictionary*/) {
  // The dictionary is never read, so a filled one gives the same result as an empty one, with no
  // error.
  return std::make_shared<CMIOExtensionProviderProperties>();
}

std::shared_ptr<CMIOExtensionDeviceProperties> CMIOExtensionDeviceProperties::initWithDictionary(
    const CMIOExtensionPropertyStateDictionary& /*dictionary*/) {
  // Each call makes a new object, so fields set on one result do not show in another.
  return std::make_shared<CMIOExtensionDeviceProperties>();
}

std::shared_ptr<CMIOExtensionStreamProperties> CMIOExtensionStreamProperties::initWithDictionary(
    const CMIOExtensionPropertyStateDictionary& /*dictionary*/) {
  // The caller must set the stream fields it wants to report, whatever it passed in.
  return std::make_shared<CMIOExtensionStreamProperties>();
}

}  // namespace mac
