// CoreVideo, declarations only: pixel buffers and pools as the product uses
// them. Create calls hand their object to the caller (CF_RETURNS_RETAINED on
// the out parameter), as Apple's reference documents.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <IOSurface/IOSurfaceRef.h>

// The object written through the out parameter belongs to the caller, who releases it with
// CFRelease.
#define CV_RETURNS_RETAINED_PARAMETER CF_RETURNS_RETAINED

CF_EXTERN_C_BEGIN
CF_ASSUME_NONNULL_BEGIN
API_AVAILABLE_BEGIN(macos(10.4))

typedef int32_t CVReturn;
enum {
  kCVReturnSuccess = 0,
  kCVReturnError = -6660,
  kCVReturnInvalidArgument = -6661,
  kCVReturnAllocationFailed = -6662,
  kCVReturnInvalidPixelFormat = -6680,
};

typedef uint64_t CVOptionFlags;
// Names the byte order in memory: blue, green, red, alpha, 4 bytes per pixel. Read as a
// little-endian 32-bit word, alpha is in the top byte.
enum { kCVPixelFormatType_32BGRA = 0x42475241 };  // 'BGRA'

typedef struct CF_BRIDGED_TYPE(id) __CVBuffer* CVBufferRef;
// All three names are one type, so a pixel buffer passes where an image buffer is wanted without a
// cast.
typedef CVBufferRef CVImageBufferRef;
typedef CVImageBufferRef CVPixelBufferRef;
typedef struct CF_BRIDGED_TYPE(id) __CVPixelBufferPool* CVPixelBufferPoolRef;

// Read-only tells CoreVideo that the pixels will not change. Leave it out when writing, and unlock
// with the same flags as the lock.
typedef CF_OPTIONS(CVOptionFlags, CVPixelBufferLockFlags){
    kCVPixelBufferLock_ReadOnly = 0x00000001,
};

extern const CFStringRef kCVPixelBufferWidthKey;
extern const CFStringRef kCVPixelBufferHeightKey;
extern const CFStringRef kCVPixelBufferPixelFormatTypeKey;
// Rounds each row up: 100 BGRA pixels need 400 bytes, and an alignment of 64 makes that 448.
extern const CFStringRef kCVPixelBufferBytesPerRowAlignmentKey;
// Its presence asks for IOSurface backing, and an empty dictionary as the value is enough.
extern const CFStringRef kCVPixelBufferIOSurfacePropertiesKey;

CVReturn CVPixelBufferCreate(CFAllocatorRef _Nullable allocator, size_t width, size_t height, OSType pixelFormatType,
                             CFDictionaryRef _Nullable pixelBufferAttributes,
                             CV_RETURNS_RETAINED_PARAMETER CVPixelBufferRef _Nullable* _Nonnull pixelBufferOut);
// The CPU may touch the pixels between a successful lock and its unlock. Each lock needs one
// unlock.
CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef pixelBuffer, CVPixelBufferLockFlags lockFlags);
CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef pixelBuffer, CVPixelBufferLockFlags unlockFlags);
// Valid while the buffer is locked; do not keep the pointer past the unlock.
void* _Nullable CVPixelBufferGetBaseAddress(CVPixelBufferRef pixelBuffer);
// Step from row to row by this value, not by width times 4, because rows can end in padding. Row y
// starts at base + y * bytesPerRow.
size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef pixelBuffer);
size_t CVPixelBufferGetWidth(CVPixelBufferRef pixelBuffer);
size_t CVPixelBufferGetHeight(CVPixelBufferRef pixelBuffer);
size_t CVPixelBufferGetDataSize(CVPixelBufferRef pixelBuffer);
OSType CVPixelBufferGetPixelFormatType(CVPixelBufferRef pixelBuffer);
// Borrowed from the pixel buffer, and NULL when the buffer has no IOSurface behind it.
IOSurfaceRef _Nullable CVPixelBufferGetIOSurface(CVPixelBufferRef _Nullable pixelBuffer);
CFTypeID CVPixelBufferGetTypeID(void);

// poolAttributes govern the pool itself, while pixelBufferAttributes describe the size, format and
// backing of its buffers.
CVReturn CVPixelBufferPoolCreate(CFAllocatorRef _Nullable allocator, CFDictionaryRef _Nullable poolAttributes,
                                 CFDictionaryRef _Nullable pixelBufferAttributes,
                                 CV_RETURNS_RETAINED_PARAMETER CVPixelBufferPoolRef _Nullable* _Nonnull poolOut);
// Releasing the last reference returns the memory to the pool for reuse. A new buffer can hold old
// pixels, so write the whole image.
CVReturn CVPixelBufferPoolCreatePixelBuffer(CFAllocatorRef _Nullable allocator, CVPixelBufferPoolRef pixelBufferPool,
                                            CV_RETURNS_RETAINED_PARAMETER CVPixelBufferRef _Nullable* _Nonnull
                                                pixelBufferOut);
CFTypeID CVPixelBufferPoolGetTypeID(void);

API_AVAILABLE_END
CF_ASSUME_NONNULL_END
CF_EXTERN_C_END
