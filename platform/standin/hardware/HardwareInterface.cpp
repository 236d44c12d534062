// The CoreMediaIO hardware entry points over the device registry.
#include <CoreMediaIO/CMIOHardware.h>

#include <algorithm>
#include <cstring>

#include "support/CreateCall.h"
#include "support/EntryPoint.h"
#include "DeviceRegistry.h"
#include "HardwareStream.h"
#include "ObjectProperties.h"
#include "PropertyScripts.h"

using standin::hardware::DeviceRegistry;
using standin::hardware::PropertyScripts;
using standin::hardware::PropertyValue;

OSStatus CMIOObjectGetPropertyDataSize(CMIOObjectID objectID, const CMIOObjectPropertyAddress* address,
                                       UInt32 /*qualifierDataSize*/, const void* /*qualifierData*/, UInt32* dataSize) {
  if (auto status = standin::faults::enter<"CMIOObjectGetPropertyDataSize">().takeFault()) {
    return *status;
  }
  if (address == nullptr || dataSize == nullptr) {
    return kCMIOHardwareIllegalOperationError;
  }
  auto script = PropertyScripts::shared().find(objectID, *address);
  if (script && script->sizeStatus) {
    return *script->sizeStatus;
  }
  PropertyValue value;
  if (OSStatus status = standin::hardware::readProperty(objectID, *address, value); status != kCMIOHardwareNoError) {
    return status;
  }
  *dataSize = script && script->size ? *script->size : value.byteSize();
  return kCMIOHardwareNoError;
}

OSStatus CMIOObjectGetPropertyData(CMIOObjectID objectID, const CMIOObjectPropertyAddress* address,
                                   UInt32 /*qualifierDataSize*/, const void* /*qualifierData*/, UInt32 dataSize,
                                   UInt32* dataUsed, void* data) {
  if (auto status = standin::faults::enter<"CMIOObjectGetPropertyData">().takeFault()) {
    return *status;
  }
  if (address == nullptr || dataUsed == nullptr || (data == nullptr && dataSize != 0)) {
    return kCMIOHardwareIllegalOperationError;
  }
  auto script = PropertyScripts::shared().find(objectID, *address);
  if (script && script->dataStatus) {
    return *script->dataStatus;
  }
  PropertyValue value;
  if (OSStatus status = standin::hardware::readProperty(objectID, *address, value); status != kCMIOHardwareNoError) {
    return status;
  }
  if (value.kind == PropertyValue::Kind::String) {
    if (dataSize < sizeof(CFStringRef)) {
      return kCMIOHardwareBadPropertySizeError;
    }
    const bool scriptedSize = script && script->bytesUsed && *script->bytesUsed != sizeof(CFStringRef);
    // A malformed answer carries no reference, so nothing is leaked by a caller that rejects it.
    CFStringRef text = nullptr;
    if (!(script && script->nullReference) && !scriptedSize) {
      text = CFStringCreateWithCString(kCFAllocatorDefault, value.text.c_str(), kCFStringEncodingUTF8);
    }
    std::memcpy(data, &text, sizeof(text));
    *dataUsed = script && script->bytesUsed ? *script->bytesUsed : static_cast<UInt32>(sizeof(CFStringRef));
    return kCMIOHardwareNoError;
  }
  const size_t fits = std::min<size_t>(value.objects.size(), dataSize / sizeof(CMIOObjectID));
  if (fits != 0) {
    std::memcpy(data, value.objects.data(), fits * sizeof(CMIOObjectID));
  }
  *dataUsed = script && script->bytesUsed ? *script->bytesUsed : static_cast<UInt32>(fits * sizeof(CMIOObjectID));
  return kCMIOHardwareNoError;
}

OSStatus CMIOStreamCopyBufferQueue(CMIOStreamID streamID, CMIODeviceStreamQueueAlteredProc queueAlteredProc,
                                   void* queueAlteredRefCon, CMSimpleQueueRef* queue) {
  standin::faults::CreateCall<"CMIOStreamCopyBufferQueue"> call;
  if (auto status = call.fault()) {
    return *status;
  }
  if (queue == nullptr) {
    return kCMIOHardwareIllegalOperationError;
  }
  auto record = DeviceRegistry::shared().stream(streamID);
  if (!record || record->stream == nullptr) {
    return kCMIOHardwareBadStreamError;
  }
  const auto& stream = record->stream;
  if (call.producesNothing()) {
    *queue = nullptr;
    return kCMIOHardwareNoError;
  }
  return stream->copyQueue(queueAlteredProc, queueAlteredRefCon, queue);
}

namespace {

// The stream, when it belongs to the device.
std::shared_ptr<standin::hardware::HardwareStream> deviceStream(CMIODeviceID deviceID, CMIOStreamID streamID,
                                                                OSStatus& status) {
  auto& registry = DeviceRegistry::shared();
  auto record = registry.stream(streamID);
  if (!record) {
    status = registry.typeOf(deviceID) == standin::hardware::ObjectType::Device ? kCMIOHardwareBadStreamError
                                                                                : kCMIOHardwareBadDeviceError;
    return nullptr;
  }
  if (record->device != deviceID) {
    status = kCMIOHardwareBadDeviceError;
    return nullptr;
  }
  status = kCMIOHardwareNoError;
  return record->stream;
}

}  // namespace

OSStatus CMIODeviceStartStream(CMIODeviceID deviceID, CMIOStreamID streamID) {
  if (auto status = standin::faults::enter<"CMIODeviceStartStream">().takeFault()) {
    return *status;
  }
  OSStatus status = kCMIOHardwareNoError;
  auto stream = deviceStream(deviceID, streamID, status);
  if (stream != nullptr) {
    status = stream->start();
  }
  return status;
}

OSStatus CMIODeviceStopStream(CMIODeviceID deviceID, CMIOStreamID streamID) {
  if (auto status = standin::faults::enter<"CMIODeviceStopStream">().takeFault()) {
    return *status;
  }
  OSStatus status = kCMIOHardwareNoError;
  auto stream = deviceStream(deviceID, streamID, status);
  if (stream != nullptr) {
    status = stream->stop();
  }
  return status;
}
