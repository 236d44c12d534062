// IOSurface, declarations only: a surface's identity and its modification
// seed, as the product reads them from a pixel buffer's surface.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

CF_EXTERN_C_BEGIN
CF_ASSUME_NONNULL_BEGIN
API_AVAILABLE_BEGIN(macos(10.6))

typedef struct CF_BRIDGED_TYPE(id) __IOSurface* IOSurfaceRef;
typedef uint32_t IOSurfaceID;

IOSurfaceID IOSurfaceGetID(IOSurfaceRef buffer);
// Changes whenever the surface's contents may have been written.
uint32_t IOSurfaceGetSeed(IOSurfaceRef buffer);

API_AVAILABLE_END
CF_ASSUME_NONNULL_END
CF_EXTERN_C_END
