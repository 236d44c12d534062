#include "ObjectProperties.h"

#include "DeviceRegistry.h"

namespace standin::hardware {

UInt32 PropertyValue::byteSize() const {
  if (kind == Kind::String) {
    return static_cast<UInt32>(sizeof(CFStringRef));
  }
  return static_cast<UInt32>(objects.size() * sizeof(CMIOObjectID));
}

OSStatus readProperty(CMIOObjectID object, const CMIOObjectPropertyAddress& address, PropertyValue& value) {
  const DeviceRegistry& registry = DeviceRegistry::shared();
  switch (registry.typeOf(object)) {
    case ObjectType::None:
      return kCMIOHardwareBadObjectError;
    case ObjectType::System:
      if (address.mSelector == kCMIOHardwarePropertyDevices) {
        value = {PropertyValue::Kind::ObjectList, registry.devices(), {}};
        return kCMIOHardwareNoError;
      }
      return kCMIOHardwareUnknownPropertyError;
    case ObjectType::Device: {
      if (address.mSelector == kCMIODevicePropertyStreams) {
        value = {PropertyValue::Kind::ObjectList, registry.streams(object, address.mScope), {}};
        return kCMIOHardwareNoError;
      }
      auto device = registry.device(object);
      if (!device) {
        return kCMIOHardwareBadObjectError;  // removed meanwhile
      }
      if (address.mSelector == kCMIODevicePropertyDeviceUID) {
        value = {PropertyValue::Kind::String, {}, device->uniqueID};
        return kCMIOHardwareNoError;
      }
      if (address.mSelector == kCMIOObjectPropertyName) {
        value = {PropertyValue::Kind::String, {}, device->name};
        return kCMIOHardwareNoError;
      }
      return kCMIOHardwareUnknownPropertyError;
    }
    case ObjectType::Stream: {
      auto stream = registry.stream(object);
      if (!stream) {
        return kCMIOHardwareBadObjectError;
      }
      if (address.mSelector == kCMIOObjectPropertyName) {
        value = {PropertyValue::Kind::String, {}, stream->name};
        return kCMIOHardwareNoError;
      }
      return kCMIOHardwareUnknownPropertyError;
    }
  }
  return kCMIOHardwareUnspecifiedError;
}

}  // namespace standin::hardware
