#include "startup/ZovaVavoRiveProviderSource.h"

#include <string>

#include "FatalStop.h"
#include "KestroStreamContract.h"
#include "streams/PropertyObjects.h"

namespace kestro {

ZovaVavoRiveProviderSource::ZovaVavoRiveProviderSource() : deviceSource_(std::make_shared<ZovaVavoRiveDeviceSource>()) {
  std::shared_ptr<mac::NSError> error;
  if (!provider()->addDevice(deviceSource_->device(), &error)) {
    fatalError(std::string("Unable to publish ") + cameraName + ": " + (error ? error->localizedDescription() : ""));
  }
}

const std::shared_ptr<mac::CMIOExtensionProvider>& ZovaVavoRiveProviderSource::provider() {
  if (!provider_) {
    // No client queue: the framework picks its own.
    provider_ = std::make_shared<mac::CMIOExtensionProvider>(this, nullptr);
  }
  return provider_;
}

mac::CMIOExtensionPropertySet ZovaVavoRiveProviderSource::availableProperties() {
  return providerAvailableProperties();
}

std::shared_ptr<mac::CMIOExtensionProviderProperties> ZovaVavoRiveProviderSource::providerPropertiesForProperties(
    const mac::CMIOExtensionPropertySet& properties, mac::NSErrorSlot /*error*/) {
  return makeProviderProperties(answerProviderProperties(properties));
}

bool ZovaVavoRiveProviderSource::setProviderProperties(
    const std::shared_ptr<mac::CMIOExtensionProviderProperties>& /*providerProperties*/, mac::NSErrorSlot /*error*/) {
  return true;
}

bool ZovaVavoRiveProviderSource::connectClient(const std::shared_ptr<mac::CMIOExtensionClient>& /*client*/,
                                               mac::NSErrorSlot /*error*/) {
  return true;
}

void ZovaVavoRiveProviderSource::disconnectClient(const std::shared_ptr<mac::CMIOExtensionClient>& /*client*/) {}

}  // namespace kestro
