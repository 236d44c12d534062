/*
 * Keeps, per IOSurface ID, the seed read when a buffer was marked, and reports black only while
 * the surface still shows that same seed.
 */
#include "ZovaVavoRiveBlackBufferMarks.h"

namespace kestro {

bool ZovaVavoRiveBlackBufferMarks::holdsBlack(CVPixelBufferRef pixelBuffer) const {
  IOSurfaceRef surface = CVPixelBufferGetIOSurface(pixelBuffer);
  if (surface == nullptr) {
    return false;  // no seed to tell a write by: fill every time
  }
  const auto found = seeds_.find(IOSurfaceGetID(surface));
  return found != seeds_.end() && found->second == IOSurfaceGetSeed(surface);
}

void ZovaVavoRiveBlackBufferMarks::markBlack(CVPixelBufferRef pixelBuffer) {
  IOSurfaceRef surface = CVPixelBufferGetIOSurface(pixelBuffer);
  if (surface == nullptr) {
    return;
  }
  // A lost mark only makes holdsBlack answer false, so all go at once and the map stays within 64
  // entries.
  if (seeds_.size() >= limit) {
    seeds_.clear();
  }
  seeds_[IOSurfaceGetID(surface)] = IOSurfaceGetSeed(surface);
}

}  // namespace kestro
