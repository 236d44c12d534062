// One frame of pixels made into a ready sample buffer: a new pixel buffer
// with the frame copied in row by row, its format description and the timing
// (1/30 s, presented at the host clock's now, no decode time).
#pragma once

#include <CoreMedia/CoreMedia.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/CFReference.h"

namespace kestro::bridge {

enum class FrameSampleFailure {
  None,
  PixelBufferCreate,
  LockBaseAddress,
  InvalidPixelBuffer,
  FormatDescription,
  SampleBuffer,
};

struct FrameSample {
  CFReference<CMSampleBufferRef> sample;  // set when failure is None
  FrameSampleFailure failure = FrameSampleFailure::None;
  OSStatus status = noErr;  // the failed call's status
};

// `pixels` holds one frame of the camera's format, rows packed.
FrameSample MakeFrameSample(const uint8_t* pixels);

// The error text of a failure.
std::string FrameSampleFailureMessage(FrameSampleFailure failure, OSStatus status);

// Copies the frame's rows to rows `bytesPerRow` apart; bytes past the
// format's row bytes in each destination row stay as they are.
void CopyFrameRows(uint8_t* destination, size_t bytesPerRow, const uint8_t* pixels);

}  // namespace kestro::bridge
