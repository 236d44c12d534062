// CoreMediaIO hardware interface stand-in: object properties of the system,
// its devices and their streams, stream start and stop, and a stream's buffer
// queue with its queue-altered callback. The devices are those that tests
// simulate (StandIn/SimulatedSystem.h), then those that camera extensions in
// other processes publish, found anew at every listing of the system's
// devices: their sink streams in the output scope, their source streams in
// the input scope (platform/standin/ipc/README.md).
//
// Guarantees the bridge relies on:
// - Object identifiers are process-local and never 0; the system object is 1.
// - String properties come back as references that the caller owns.
// - CMIOStreamCopyBufferQueue with status 0 writes a queue reference the
//   caller owns and (re)registers the callback; a null callback detaches, and
//   the old callback is not called after the call returns. On failure nothing
//   is written to the out slot.
// - The altered callback runs on a platform thread, once per sample the
//   consumer takes (the token is that sample), never inside CMSimpleQueueEnqueue.
// - Start and stop are synchronous; after a stop that returned 0 the consumer
//   takes nothing more.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreMedia/CoreMedia.h>

#include <cstdint>

using UInt32 = uint32_t;

using CMIOObjectID = UInt32;
using CMIODeviceID = CMIOObjectID;
using CMIOStreamID = CMIOObjectID;
using CMIOObjectPropertySelector = UInt32;
using CMIOObjectPropertyScope = UInt32;
using CMIOObjectPropertyElement = UInt32;

struct CMIOObjectPropertyAddress {
  CMIOObjectPropertySelector mSelector;
  CMIOObjectPropertyScope mScope;
  CMIOObjectPropertyElement mElement;
};

// Four-character codes, first character in the most significant byte.
constexpr UInt32 CMIOFourCharCode(const char (&code)[5]) {
  return (static_cast<UInt32>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<UInt32>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<UInt32>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<UInt32>(static_cast<unsigned char>(code[3]));
}

constexpr CMIOObjectID kCMIOObjectUnknown = 0;
constexpr CMIOObjectID kCMIOObjectSystemObject = 1;

constexpr CMIOObjectPropertySelector kCMIOHardwarePropertyDevices = CMIOFourCharCode("dev#");
constexpr CMIOObjectPropertySelector kCMIODevicePropertyStreams = CMIOFourCharCode("stm#");
constexpr CMIOObjectPropertySelector kCMIODevicePropertyDeviceUID = CMIOFourCharCode("uid ");
constexpr CMIOObjectPropertySelector kCMIOObjectPropertyName = CMIOFourCharCode("lnam");

constexpr CMIOObjectPropertyScope kCMIOObjectPropertyScopeGlobal = CMIOFourCharCode("glob");
constexpr CMIOObjectPropertyScope kCMIODevicePropertyScopeOutput = CMIOFourCharCode("outp");
constexpr CMIOObjectPropertyScope kCMIODevicePropertyScopeInput = CMIOFourCharCode("inpt");
constexpr CMIOObjectPropertyElement kCMIOObjectPropertyElementMain = 0;

constexpr OSStatus kCMIOHardwareNoError = 0;
constexpr OSStatus kCMIOHardwareUnspecifiedError = static_cast<OSStatus>(CMIOFourCharCode("what"));
constexpr OSStatus kCMIOHardwareUnknownPropertyError = static_cast<OSStatus>(CMIOFourCharCode("who?"));
constexpr OSStatus kCMIOHardwareBadPropertySizeError = static_cast<OSStatus>(CMIOFourCharCode("!siz"));
constexpr OSStatus kCMIOHardwareIllegalOperationError = static_cast<OSStatus>(CMIOFourCharCode("nope"));
constexpr OSStatus kCMIOHardwareBadObjectError = static_cast<OSStatus>(CMIOFourCharCode("!obj"));
constexpr OSStatus kCMIOHardwareBadDeviceError = static_cast<OSStatus>(CMIOFourCharCode("!dev"));
constexpr OSStatus kCMIOHardwareBadStreamError = static_cast<OSStatus>(CMIOFourCharCode("!str"));

// Called by the platform when the queue changes; for a sample the consumer
// took, the token is that sample.
using CMIODeviceStreamQueueAlteredProc = void (*)(CMIOStreamID streamID, void* token, void* refCon);

OSStatus CMIOObjectGetPropertyDataSize(CMIOObjectID objectID, const CMIOObjectPropertyAddress* address,
                                       UInt32 qualifierDataSize, const void* qualifierData, UInt32* dataSize);
OSStatus CMIOObjectGetPropertyData(CMIOObjectID objectID, const CMIOObjectPropertyAddress* address,
                                   UInt32 qualifierDataSize, const void* qualifierData, UInt32 dataSize,
                                   UInt32* dataUsed, void* data);

OSStatus CMIOStreamCopyBufferQueue(CMIOStreamID streamID, CMIODeviceStreamQueueAlteredProc queueAlteredProc,
                                   void* queueAlteredRefCon, CMSimpleQueueRef* queue);
OSStatus CMIODeviceStartStream(CMIODeviceID deviceID, CMIOStreamID streamID);
OSStatus CMIODeviceStopStream(CMIODeviceID deviceID, CMIOStreamID streamID);
