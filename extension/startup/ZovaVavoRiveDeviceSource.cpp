/*
 * Sets up the camera in its constructor: one routing state joins the two stream sources, then the
 * device is made and both streams are added to it. That order matters, since publishing uses the
 * sources and the device directly. Afterwards the object answers property requests from fixed
 * values.
 */
#include "startup/ZovaVavoRiveDeviceSource.h"

#include <string>

#include "FatalStop.h"
#include "KestroStreamContract.h"
#include "streams/PropertyObjects.h"
#include "streams/StreamFormat.h"
#include "streams/ZovaVavoRiveRoutingState.h"

namespace kestro {
namespace {

// A failure that left no error object gives an empty text, so the message can still be built.
std::string describe(const std::shared_ptr<mac::NSError>& error) {
  return error ? error->localizedDescription() : std::string();
}

}  // namespace

ZovaVavoRiveDeviceSource::ZovaVavoRiveDeviceSource() {
  // Shared by the two streams only; this constructor's reference goes with it.
  auto routingState = std::make_shared<ZovaVavoRiveRoutingState>();
  sourceStreamSource_ = std::make_shared<ZovaVavoRiveSourceStreamSource>(routingState);
  sinkStreamSource_ = std::make_shared<ZovaVavoRiveSinkStreamSource>(routingState);
  // Called for its effect: publishStreams dereferences device_ without creating it.
  device();
  publishStreams();
}

void ZovaVavoRiveDeviceSource::publishStreams() {
  // Without both streams the camera cannot serve; the sink is not tried once the source failed.
  std::shared_ptr<mac::NSError> error;
  // Both calls share one error slot, and the second runs after a success, so the message describes
  // the stream that failed.
  if (!device_->addStream(sourceStreamSource_->stream(), &error) ||
      !device_->addStream(sinkStreamSource_->stream(), &error)) {
    fatalError(std::string("Unable to publish ") + cameraName + " streams: " + describe(error));
  }
}

const std::shared_ptr<mac::CMIOExtensionDevice>& ZovaVavoRiveDeviceSource::device() {
  if (!device_) {
    device_ = std::make_shared<mac::CMIOExtensionDevice>(cameraName, deviceID(), std::nullopt, this);
  }
  return device_;
}

mac::CMIOExtensionPropertySet ZovaVavoRiveDeviceSource::availableProperties() { return deviceAvailableProperties(); }

std::shared_ptr<mac::CMIOExtensionDeviceProperties> ZovaVavoRiveDeviceSource::devicePropertiesForProperties(
    const mac::CMIOExtensionPropertySet& properties, mac::NSErrorSlot /*error*/) {
  return makeDeviceProperties(answerDeviceProperties(properties));
}

bool ZovaVavoRiveDeviceSource::setDeviceProperties(
    const std::shared_ptr<mac::CMIOExtensionDeviceProperties>& /*deviceProperties*/, mac::NSErrorSlot /*error*/) {
  // Reports success without storing anything; the device's answers do not depend on set requests.
  return true;
}

}  // namespace kestro
