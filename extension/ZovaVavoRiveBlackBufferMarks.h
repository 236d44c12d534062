// Which of the pool's buffers already hold a black frame. Video programs only
// read black frames, so a buffer once filled stays black, and the tick then
// costs the sample buffer, not a 3.6 MB fill. A mark is the buffer's surface
// and the modification seed it had right after the fill: any write since,
// by anyone (a producer frame on recycled memory, say), moves the seed and
// the buffer is filled again.
#pragma once

#include <CoreVideo/CoreVideo.h>
#include <IOSurface/IOSurfaceRef.h>

#include <cstddef>
#include <map>

namespace kestro {

class ZovaVavoRiveBlackBufferMarks {
 public:
  // More surfaces than a pool ever holds: past it, the marks are forgotten.
  static constexpr size_t limit = 64;

  bool holdsBlack(CVPixelBufferRef pixelBuffer) const;
  // Right after filling and unlocking the buffer.
  void markBlack(CVPixelBufferRef pixelBuffer);

 private:
  std::map<IOSurfaceID, uint32_t> seeds_;
};

}  // namespace kestro
