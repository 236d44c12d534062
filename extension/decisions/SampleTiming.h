// Presentation time stamps of the frames on their way to the video programs.
#pragma once

#include <CoreMedia/CoreMedia.h>

#include <cstdint>
#include <optional>

#include "CFReference.h"

namespace kestro {

// The duration of one frame of the one format, made once on first use.
const CMTime& frameDuration();

// In nanoseconds, when the buffer has a valid, non-negative one.
std::optional<uint64_t> presentationNanoseconds(CMSampleBufferRef sampleBuffer);

// How a frame goes out after the one sent last in the same run of the source
// stream. Video programs drop a frame presented before the one before it, so
// one a little earlier (a producer frame pushed just before a black tick went
// out) is presented just after it; one earlier by more than a frame period
// keeps its own time and says the time jumped, so that one frame stamped
// ahead never drags every later one behind it.
struct PresentationPlan {
  enum Kind { AsItIs, JustAfterTheLast, TimeDiscontinuity };
  Kind kind = AsItIs;
  // The frame's presentation time as it goes out; none when it has none.
  std::optional<uint64_t> presentation;
};
PresentationPlan planPresentation(std::optional<uint64_t> presentation, std::optional<uint64_t> lastSent);

// The same pixels and format presented at `nanoseconds`: a new sample buffer
// around the same pixel buffer, no pixel copied. Empty when it cannot be made.
CFReference<CMSampleBufferRef> retimed(CMSampleBufferRef sampleBuffer, uint64_t nanoseconds);

}  // namespace kestro
