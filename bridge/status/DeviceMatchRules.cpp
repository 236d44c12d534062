#include "status/DeviceMatchRules.h"

#include <algorithm>

#include "extension/KestroStreamContract.h"

namespace kestro::bridge {
namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The UUID text is ASCII, so folding ASCII letters is the whole of the
// platform's case-insensitive comparison here.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

}  // namespace

bool IsKestroCameraDevice(std::string_view localizedName, std::string_view uniqueID) {
  return localizedName == kestro::cameraName && EqualIgnoringCase(uniqueID, kestro::deviceIDText);
}

bool DevicesHoldKestroCamera(std::span<const CaptureDeviceIdentity> devices) {
  return std::any_of(devices.begin(), devices.end(), [](const CaptureDeviceIdentity& device) {
    return IsKestroCameraDevice(device.localizedName, device.uniqueID);
  });
}

}  // namespace kestro::bridge
