// The source stream's fallback frame: the contract's placeholder pixel (opaque
// black) throughout, from a recycling pool.
#pragma once

#include <CoreMedia/CoreMedia.h>
#include <CoreVideo/CoreVideo.h>

#include "CFReference.h"

namespace kestro {

// The pool of IOSurface-backed buffers of the camera's format, rows aligned
// to its row bytes; aborts when it cannot be made, since the stream cannot
// work without it.
CFReference<CVPixelBufferPoolRef> makeBlackFramePool();

// One black frame from the pool, stamped with the host clock and lasting one
// frame; empty when a buffer cannot be had or filled, or the sample buffer
// cannot be made. Every buffer is filled: what a pool hands out may hold
// anything, and whether another process could have written into a surface
// it was sent cannot be ruled out on every platform.
CFReference<CMSampleBufferRef> makeBlackFrame(CVPixelBufferPoolRef pool, CMFormatDescriptionRef formatDescription);

}  // namespace kestro
