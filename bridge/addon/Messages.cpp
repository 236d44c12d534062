#include "addon/Messages.h"

#include <cctype>
#include <cstring>

#include "extension/KestroStreamContract.h"

namespace kestro::bridge {

std::string DesktopCameraName() { return kestro::cameraName; }

std::string DesktopProductName() { return kDesktopProductName; }

std::string CameraMessage(const char* suffix) {
  std::string text(kestro::cameraName);
  text.append(suffix, std::strlen(suffix));
  return text;
}

std::string OSStatusError(const char* operation, int32_t status) {
  const auto code = static_cast<uint32_t>(status);
  const char bytes[4] = {static_cast<char>((code >> 24) & 0xFF), static_cast<char>((code >> 16) & 0xFF),
                         static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF)};
  bool printable = true;
  for (char byte : bytes) {
    if (std::isprint(static_cast<unsigned char>(byte)) == 0) {
      printable = false;
      break;
    }
  }
  std::string text(operation);
  text += " failed (OSStatus ";
  text += std::to_string(status);
  if (printable) {
    text += ", '";
    text.append(bytes, sizeof(bytes));
    text += "'";
  }
  text += ").";
  return text;
}

}  // namespace kestro::bridge
