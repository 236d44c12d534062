#include "streams/PropertyObjects.h"

#include "streams/StreamFormat.h"

namespace kestro {

std::shared_ptr<mac::CMIOExtensionProviderProperties> makeProviderProperties(const ProviderPropertyAnswer& answer) {
  auto properties = mac::CMIOExtensionProviderProperties::initWithDictionary({});
  if (answer.name) {
    properties->setName(*answer.name);
  }
  if (answer.manufacturer) {
    properties->setManufacturer(*answer.manufacturer);
  }
  return properties;
}

std::shared_ptr<mac::CMIOExtensionDeviceProperties> makeDeviceProperties(const DevicePropertyAnswer& answer) {
  auto properties = mac::CMIOExtensionDeviceProperties::initWithDictionary({});
  if (answer.transportType) {
    properties->setTransportType(*answer.transportType);
  }
  if (answer.model) {
    properties->setModel(*answer.model);
  }
  if (answer.suspended) {
    properties->setSuspended(*answer.suspended);
  }
  return properties;
}

std::shared_ptr<mac::CMIOExtensionStreamProperties> makeStreamProperties(const StreamPropertyAnswer& answer) {
  auto properties = mac::CMIOExtensionStreamProperties::initWithDictionary({});
  if (answer.activeFormatIndex) {
    properties->setActiveFormatIndex(*answer.activeFormatIndex);
  }
  if (answer.frameDuration) {
    properties->setFrameDuration(*answer.frameDuration);
  }
  if (answer.sinkBufferQueueSize) {
    properties->setSinkBufferQueueSize(*answer.sinkBufferQueueSize);
  }
  if (answer.sinkBuffersRequiredForStartup) {
    properties->setSinkBuffersRequiredForStartup(*answer.sinkBuffersRequiredForStartup);
  }
  return properties;
}

bool applyStreamProperties(const std::shared_ptr<mac::CMIOExtensionStreamProperties>& properties,
                           std::atomic<int64_t>& activeFormatIndex, mac::NSErrorSlot error) {
  const std::optional<int64_t> requested = properties ? properties->activeFormatIndex() : std::optional<int64_t>{};
  switch (judgeFormatIndex(requested)) {
    case FormatIndexRequest::Keep:
      return true;
    case FormatIndexRequest::Store:
      activeFormatIndex.store(*requested, std::memory_order_relaxed);
      return true;
    case FormatIndexRequest::Reject:
      break;
  }
  if (error != nullptr) {
    *error = unsupportedFormatError();
  }
  return false;
}

}  // namespace kestro
