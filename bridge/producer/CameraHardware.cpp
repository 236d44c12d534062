#include "producer/CameraHardware.h"

#include "addon/Messages.h"
#include "common/CFReference.h"
#include "extension/KestroStreamContract.h"

namespace kestro::bridge {
namespace {

constexpr UInt32 kIdentifierBytes = sizeof(CMIOObjectID);
constexpr CFIndex kNameBufferBytes = 256;

// One string reference read from a property; null unless the read was whole.
CFReference<CFStringRef> CopyStringProperty(CMIOObjectID object, const CMIOObjectPropertyAddress& address) {
  CFStringRef text = nullptr;
  UInt32 used = 0;
  const OSStatus status = CMIOObjectGetPropertyData(object, &address, 0, nullptr, sizeof(text), &used, &text);
  if (status != kCMIOHardwareNoError || used != sizeof(text)) {
    return {};
  }
  return CFReference<CFStringRef>(text);
}

}  // namespace

std::optional<std::string> ObjectListSizeError(UInt32 size) {
  if (size == 0 || size % kIdentifierBytes != 0) {
    return "CoreMediaIO returned an invalid object list.";
  }
  return std::nullopt;
}

std::optional<std::string> ObjectListDataError(UInt32 size, UInt32 bytesUsed) {
  if (bytesUsed > size || bytesUsed % kIdentifierBytes != 0) {
    return "CoreMediaIO returned malformed object-list data.";
  }
  return std::nullopt;
}

namespace {

// `emptyIsValid`: a list of no objects is an answer, not a fault.
bool ReadObjectList(CMIOObjectID object, const CMIOObjectPropertyAddress& address, ObjectList& list,
                    std::string& error, bool emptyIsValid) {
  UInt32 size = 0;
  if (OSStatus status = CMIOObjectGetPropertyDataSize(object, &address, 0, nullptr, &size);
      status != kCMIOHardwareNoError) {
    error = OSStatusError("CMIOObjectGetPropertyDataSize", status);
    return false;
  }
  if (size == 0 && emptyIsValid) {
    list.clear();
    return true;
  }
  if (auto invalid = ObjectListSizeError(size)) {
    error = *invalid;
    return false;
  }
  list.resize(size / kIdentifierBytes);
  UInt32 used = 0;
  if (OSStatus status = CMIOObjectGetPropertyData(object, &address, 0, nullptr, size, &used, list.data());
      status != kCMIOHardwareNoError) {
    error = OSStatusError("CMIOObjectGetPropertyData", status);
    return false;
  }
  if (auto malformed = ObjectListDataError(size, used)) {
    error = *malformed;
    return false;
  }
  list.resize(used / kIdentifierBytes);
  return true;
}

}  // namespace

bool GetObjectList(CMIOObjectID object, const CMIOObjectPropertyAddress& address, ObjectList& list,
                   std::string& error) {
  return ReadObjectList(object, address, list, error, false);
}

std::optional<ObjectList> CopyDeviceList() {
  ObjectList devices;
  std::string error;
  if (!ReadObjectList(kCMIOObjectSystemObject, kDeviceListAddress, devices, error, true)) {
    return std::nullopt;
  }
  return devices;
}

bool DeviceMatchesIdentifier(CMIOObjectID device) {
  CFReference<CFStringRef> identifier = CopyStringProperty(device, kDeviceUIDAddress);
  if (!identifier) {
    return false;
  }
  CFReference<CFStringRef> expected(
      CFStringCreateWithCString(kCFAllocatorDefault, deviceIDText, kCFStringEncodingUTF8));
  if (!expected) {
    return false;
  }
  return CFStringCompare(identifier.get(), expected.get(), kCFCompareCaseInsensitive) == kCFCompareEqualTo;
}

std::string GetObjectName(CMIOObjectID object) {
  CFReference<CFStringRef> name = CopyStringProperty(object, kObjectNameAddress);
  if (!name) {
    return {};
  }
  char buffer[kNameBufferBytes] = {};
  const bool converted = CFStringGetCString(name.get(), buffer, kNameBufferBytes, kCFStringEncodingUTF8) != 0;
  name.reset();
  if (!converted) {
    return {};
  }
  return std::string(buffer);
}

}  // namespace kestro::bridge
