// Finding the camera as a video program does: AVFoundation's capture-device
// discovery by display name gives the unique identifier; the CoreMediaIO
// device with that identifier gives the source stream, in the input scope,
// by name.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>

#include <optional>
#include <string>

namespace kestro::viewer {

struct CameraStream {
  CMIODeviceID device = kCMIOObjectUnknown;
  CMIOStreamID stream = kCMIOObjectUnknown;
  std::string uniqueID;
};

// One look; when the camera is not there, `why` says which step missed it.
std::optional<CameraStream> findCamera(std::string& why);

// Whether the CoreMediaIO device list still holds the device.
bool deviceListed(const CameraStream& camera);

// The error for a camera that was not found: why, where the stand-in looked
// (empty when it had no usable runtime folder) and how to get a camera there.
std::string cameraNotFoundMessage(const std::string& why, const std::string& runtimeFolder);

}  // namespace kestro::viewer
