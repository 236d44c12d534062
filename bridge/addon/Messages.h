// Every text the bridge hands to JavaScript: the camera's name (the
// contract's cameraName) followed by a sentence fragment, and platform
// statuses in one fixed format.
#pragma once

#include <cstdint>
#include <string>

namespace kestro::bridge {

inline constexpr const char* kDesktopProductName = "Kestro Live";

// The display names as the platform's string objects (std::string here).
std::string DesktopCameraName();
std::string DesktopProductName();

// The camera display name immediately followed by `suffix` (which brings its
// own leading space).
std::string CameraMessage(const char* suffix);

// "<operation> failed (OSStatus <decimal>[, '<four characters>'])."; the
// characters only when all four bytes are printable.
std::string OSStatusError(const char* operation, int32_t status);

}  // namespace kestro::bridge
