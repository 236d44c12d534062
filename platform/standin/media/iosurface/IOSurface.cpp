#include <IOSurface/IOSurfaceRef.h>

#include "SurfaceMemory.h"

IOSurfaceID IOSurfaceGetID(IOSurfaceRef buffer) {
  // Serials count from 1 and are never reused in a process.
  return buffer == nullptr ? 0 : static_cast<IOSurfaceID>(buffer->serial());
}

uint32_t IOSurfaceGetSeed(IOSurfaceRef buffer) { return buffer == nullptr ? 0 : buffer->seed(); }
