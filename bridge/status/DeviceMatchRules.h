// How the status query recognises the virtual camera in the system's list of
// capture devices: its exact display name and its device UUID in any case.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kestro::bridge {

struct CaptureDeviceIdentity {
  std::string localizedName;
  std::string uniqueID;
};

// Name alone or identifier alone does not count.
bool IsKestroCameraDevice(std::string_view localizedName, std::string_view uniqueID);

// True at the first device in the list that is the camera.
bool DevicesHoldKestroCamera(std::span<const CaptureDeviceIdentity> devices);

}  // namespace kestro::bridge
