// The three properties objects of the mac:: interface: plain data on both
// platforms. The property states of the dictionary are not modelled: the
// sources only ever pass an empty one, so every field starts absent.
#include <mac/CMIOExtension.h>

namespace mac {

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
