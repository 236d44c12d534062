// Finding the camera among the CoreMediaIO devices: object lists, the device's
// unique identifier, object names. No state; failures are results.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>

#include <optional>
#include <string>
#include <vector>

namespace kestro::bridge {

using ObjectList = std::vector<CMIOObjectID>;

inline constexpr CMIOObjectPropertyAddress kDeviceListAddress{
    kCMIOHardwarePropertyDevices, kCMIOObjectPropertyScopeGlobal, kCMIOObjectPropertyElementMain};
inline constexpr CMIOObjectPropertyAddress kOutputStreamsAddress{
    kCMIODevicePropertyStreams, kCMIODevicePropertyScopeOutput, kCMIOObjectPropertyElementMain};
inline constexpr CMIOObjectPropertyAddress kInputStreamsAddress{
    kCMIODevicePropertyStreams, kCMIODevicePropertyScopeInput, kCMIOObjectPropertyElementMain};
inline constexpr CMIOObjectPropertyAddress kDeviceUIDAddress{
    kCMIODevicePropertyDeviceUID, kCMIOObjectPropertyScopeGlobal, kCMIOObjectPropertyElementMain};
inline constexpr CMIOObjectPropertyAddress kObjectNameAddress{kCMIOObjectPropertyName, kCMIOObjectPropertyScopeGlobal,
                                                              kCMIOObjectPropertyElementMain};

// The checks on a list property's answers: the error text, or none.
std::optional<std::string> ObjectListSizeError(UInt32 size);
std::optional<std::string> ObjectListDataError(UInt32 size, UInt32 bytesUsed);

bool GetObjectList(CMIOObjectID object, const CMIOObjectPropertyAddress& address, ObjectList& list, std::string& error);
// The system's devices, empty when it has none; none when the list cannot be read.
std::optional<ObjectList> CopyDeviceList();
bool DeviceMatchesIdentifier(CMIOObjectID device);
// Empty when the name cannot be had or needs more than 255 bytes of UTF-8.
std::string GetObjectName(CMIOObjectID object);

}  // namespace kestro::bridge
