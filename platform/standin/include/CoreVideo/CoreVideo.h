// CoreVideo stand-in: IOSurface-like pixel buffers and recycling pools.
// Backing memory is whole-frame and reused once released, as surfaces are.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

using CVReturn = int32_t;
constexpr CVReturn kCVReturnSuccess = 0;
constexpr CVReturn kCVReturnError = -6660;
constexpr CVReturn kCVReturnInvalidArgument = -6661;
constexpr CVReturn kCVReturnAllocationFailed = -6662;
constexpr CVReturn kCVReturnInvalidPixelFormat = -6680;

using OSType = uint32_t;
constexpr OSType kCVPixelFormatType_32BGRA = 0x42475241;  // 'BGRA'

using CVBufferRef = struct __CVBuffer*;
using CVImageBufferRef = CVBufferRef;
using CVPixelBufferRef = CVImageBufferRef;
using CVPixelBufferPoolRef = struct __CVPixelBufferPool*;
using IOSurfaceRef = struct __IOSurface*;

using CVPixelBufferLockFlags = uint64_t;
constexpr CVPixelBufferLockFlags kCVPixelBufferLock_ReadOnly = 1;

extern const CFStringRef kCVPixelBufferWidthKey;
extern const CFStringRef kCVPixelBufferHeightKey;
extern const CFStringRef kCVPixelBufferPixelFormatTypeKey;
extern const CFStringRef kCVPixelBufferBytesPerRowAlignmentKey;
extern const CFStringRef kCVPixelBufferIOSurfacePropertiesKey;

// Rows are at least width*4 bytes, rounded up to the alignment attribute (when given).
CVReturn CVPixelBufferCreate(CFAllocatorRef allocator, size_t width, size_t height, OSType pixelFormatType,
                             CFDictionaryRef pixelBufferAttributes, CVPixelBufferRef* pixelBufferOut);
CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef pixelBuffer, CVPixelBufferLockFlags lockFlags);
CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef pixelBuffer, CVPixelBufferLockFlags unlockFlags);
// NULL unless the base address is locked.
void* CVPixelBufferGetBaseAddress(CVPixelBufferRef pixelBuffer);
size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef pixelBuffer);
size_t CVPixelBufferGetWidth(CVPixelBufferRef pixelBuffer);
size_t CVPixelBufferGetHeight(CVPixelBufferRef pixelBuffer);
size_t CVPixelBufferGetDataSize(CVPixelBufferRef pixelBuffer);
OSType CVPixelBufferGetPixelFormatType(CVPixelBufferRef pixelBuffer);
// Non-NULL when the buffer was made with IOSurface properties.
IOSurfaceRef CVPixelBufferGetIOSurface(CVPixelBufferRef pixelBuffer);

// A pool hands out buffers of its attributes and takes them back when their
// last reference goes; buffers are recycled, not cleared.
CVReturn CVPixelBufferPoolCreate(CFAllocatorRef allocator, CFDictionaryRef poolAttributes,
                                 CFDictionaryRef pixelBufferAttributes, CVPixelBufferPoolRef* poolOut);
CVReturn CVPixelBufferPoolCreatePixelBuffer(CFAllocatorRef allocator, CVPixelBufferPoolRef pool,
                                            CVPixelBufferRef* pixelBufferOut);

CFTypeID CVPixelBufferGetTypeID();
CFTypeID CVPixelBufferPoolGetTypeID();

// From the platform's C library: fills len bytes with the 16-byte pattern repeated.
void memset_pattern16(void* destination, const void* pattern16, size_t length);
