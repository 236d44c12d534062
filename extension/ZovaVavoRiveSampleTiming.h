// Presentation time stamps of the frames on their way to the video programs.
#pragma once

#include <CoreMedia/CoreMedia.h>

#include <cstdint>
#include <optional>

#include "CFReference.h"

namespace kestro {

// In nanoseconds, when the buffer has a valid, non-negative one.
std::optional<uint64_t> presentationNanoseconds(CMSampleBufferRef sampleBuffer);

// The same pixels and format presented at `nanoseconds`: a new sample buffer
// around the same pixel buffer, no pixel copied. Empty when it cannot be made.
CFReference<CMSampleBufferRef> retimed(CMSampleBufferRef sampleBuffer, uint64_t nanoseconds);

}  // namespace kestro
