// IOSurface stand-in: what a surface tells about itself. A surface is the
// block of memory behind an IOSurface-backed pixel buffer.
#pragma once

#include <CoreVideo/CoreVideo.h>

#include <cstdint>

using IOSurfaceID = uint32_t;

// Unique among this process's surfaces.
IOSurfaceID IOSurfaceGetID(IOSurfaceRef buffer);
// Changes whenever the surface may have been written: each lock and unlock
// of a pixel buffer on it that is not read-only.
uint32_t IOSurfaceGetSeed(IOSurfaceRef buffer);
