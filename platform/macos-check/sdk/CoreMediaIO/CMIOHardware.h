// The CoreMediaIO hardware interface, declarations only: object properties,
// stream start and stop, and a stream's buffer queue with its altered callback.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreMedia/CoreMedia.h>

CF_EXTERN_C_BEGIN
CF_ASSUME_NONNULL_BEGIN
API_AVAILABLE_BEGIN(macos(10.7))

typedef UInt32 CMIOObjectID;
// Aliases of one integer type, so the compiler does not notice a device ID passed as a stream ID.
// The start and stop calls take the device first.
typedef CMIOObjectID CMIODeviceID;
typedef CMIOObjectID CMIOStreamID;
typedef UInt32 CMIOObjectPropertySelector;
typedef UInt32 CMIOObjectPropertyScope;
typedef UInt32 CMIOObjectPropertyElement;

// Selector, scope and element together name one property of an object, so all three must be filled
// in before a query.
typedef struct CMIOObjectPropertyAddress {
  CMIOObjectPropertySelector mSelector;
  CMIOObjectPropertyScope mScope;
  CMIOObjectPropertyElement mElement;
} CMIOObjectPropertyAddress;

enum {
  // Zero stands for no object. The system object is the fixed starting point: ask it for the
  // device list, then ask each device for its streams.
  kCMIOObjectUnknown = 0,
  kCMIOObjectSystemObject = 1,
};

// Four-character codes as the SDK spells them ('dev#' and so on).
enum {
  // The first two properties return arrays of IDs, so the count is the byte size divided by the
  // size of an ID: 12 bytes are 3 entries. The other two return a CFStringRef that the caller
  // releases.
  kCMIOHardwarePropertyDevices = 0x64657623,  // 'dev#'
  kCMIODevicePropertyStreams = 0x73746D23,    // 'stm#'
  kCMIODevicePropertyDeviceUID = 0x75696420,  // 'uid '
  kCMIOObjectPropertyName = 0x6C6E616D,       // 'lnam'
};
enum {
  kCMIOObjectPropertyScopeGlobal = 0x676C6F62,  // 'glob'
  kCMIODevicePropertyScopeOutput = 0x6F757470,  // 'outp'
  kCMIODevicePropertyScopeInput = 0x696E7074,   // 'inpt'
  kCMIOObjectPropertyElementMain = 0,
};
enum {
  // The error codes are positive, so a check for less than zero would miss them. Compare with
  // kCMIOHardwareNoError.
  kCMIOHardwareNoError = 0,
  kCMIOHardwareNotRunningError = 0x73746F70,        // 'stop'
  kCMIOHardwareUnspecifiedError = 0x77686174,       // 'what'
  kCMIOHardwareUnknownPropertyError = 0x77686F3F,   // 'who?'
  kCMIOHardwareBadPropertySizeError = 0x2173697A,   // '!siz'
  kCMIOHardwareIllegalOperationError = 0x6E6F7065,  // 'nope'
  kCMIOHardwareBadObjectError = 0x216F626A,         // '!obj'
  kCMIOHardwareBadDeviceError = 0x21646576,         // '!dev'
  kCMIOHardwareBadStreamError = 0x21737472,         // '!str'
};

// refCon is the pointer given to CMIOStreamCopyBufferQueue. It is not retained, so what it points
// to must outlive the callback's registration.
typedef void (*CMIODeviceStreamQueueAlteredProc)(CMIOStreamID streamID, void* token, void* _Nullable refCon);

// Call this before CMIOObjectGetPropertyData to size the buffer for a property of variable length.
OSStatus CMIOObjectGetPropertyDataSize(CMIOObjectID objectID, const CMIOObjectPropertyAddress* address,
                                       UInt32 qualifierDataSize, const void* _Nullable qualifierData,
                                       UInt32* dataSize);
// dataSize is the room in data, and dataUsed receives the bytes written. Count entries from
// dataUsed, because a device may disappear between the size query and this call.
OSStatus CMIOObjectGetPropertyData(CMIOObjectID objectID, const CMIOObjectPropertyAddress* address,
                                   UInt32 qualifierDataSize, const void* _Nullable qualifierData, UInt32 dataSize,
                                   UInt32* dataUsed, void* data);
// The caller owns the returned queue but not automatically its elements. Follow the simple queue's
// ownership rules for each buffer passed through it.
OSStatus CMIOStreamCopyBufferQueue(CMIOStreamID streamID, CMIODeviceStreamQueueAlteredProc _Nullable queueAlteredProc,
                                   void* _Nullable queueAlteredRefCon,
                                   CM_RETURNS_RETAINED_PARAMETER CMSimpleQueueRef _Nullable* _Nonnull queue);
// Check the status before feeding or reading the queue, and balance a successful start with a stop
// using the same two IDs.
OSStatus CMIODeviceStartStream(CMIODeviceID deviceID, CMIOStreamID streamID);
OSStatus CMIODeviceStopStream(CMIODeviceID deviceID, CMIOStreamID streamID);

API_AVAILABLE_END
CF_ASSUME_NONNULL_END
CF_EXTERN_C_END
