// Live reference-counted objects per kind, so tests can assert that every
// create or copy was released exactly once.
#pragma once

#include <cstdint>

namespace standin {

enum class ObjectKind {
  String,
  Number,
  Dictionary,
  PixelBuffer,
  PixelBufferPool,
  FormatDescription,
  SampleBuffer,
  SimpleQueue,
  Count_,
};

int64_t liveObjects(ObjectKind kind);
// Sum over every kind.
int64_t liveObjects();

// Backing memory of pixel buffers: mapped blocks in all, and those in use.
struct SurfaceMemoryStats {
  int64_t blocksMapped;
  int64_t blocksInUse;
  int64_t bytesMapped;
};
SurfaceMemoryStats surfaceMemoryStats();

}  // namespace standin
