/*
 * Reads a frame's presentation time, compares it with the last one sent and, where a new time is
 * needed, wraps the same pixels in a new sample buffer. The plan's time is what retimed takes for
 * a frame moved just after the last.
 */
#include "decisions/SampleTiming.h"

#include "KestroStreamContract.h"

namespace kestro {

const CMTime& frameDuration() {
  static const CMTime value = CMTimeMake(cameraFormat.frameDurationValue(), cameraFormat.frameDurationTimescale());
  return value;
}

std::optional<uint64_t> presentationNanoseconds(CMSampleBufferRef sampleBuffer) {
  const CMTime time = CMSampleBufferGetPresentationTimeStamp(sampleBuffer);
  // Infinite and indefinite times carry the valid flag but a timescale of 0, which would divide by
  // zero below.
  if (!CMTIME_IS_VALID(time) || time.timescale <= 0 || time.value < 0) {
    return std::nullopt;
  }
  // Whole seconds and the rest apart, so no product overflows.
  const auto value = static_cast<uint64_t>(time.value);
  const auto scale = static_cast<uint64_t>(time.timescale);
  // The rest is cut, not rounded: value 100 at timescale 30 gives 3 s and 10/30 s, so
  // 3,333,333,333.
  return value / scale * 1'000'000'000u + value % scale * 1'000'000'000u / scale;
}

PresentationPlan planPresentation(std::optional<uint64_t> presentation, std::optional<uint64_t> lastSent) {
  // 1/30 s cut to whole nanoseconds: one nanosecond more is more than a period.
  constexpr uint64_t framePeriod = 1'000'000'000 / cameraFormat.framesPerSecond;
  if (!presentation || !lastSent || *presentation >= *lastSent) {
    return {PresentationPlan::AsItIs, presentation};
  }
  // With the last frame at 1,000,000,000, one at 990,000,000 goes out at 1,000,000,001, while one
  // at 960,000,000 is 40 ms early and keeps its time.
  if (*lastSent - *presentation > framePeriod) {
    return {PresentationPlan::TimeDiscontinuity, presentation};
  }
  return {PresentationPlan::JustAfterTheLast, *lastSent + 1};
}

CFReference<CMSampleBufferRef> retimed(CMSampleBufferRef sampleBuffer, uint64_t nanoseconds) {
  CVImageBufferRef pixels = CMSampleBufferGetImageBuffer(sampleBuffer);
  if (pixels == nullptr) {
    return {};
  }
  // Duration and decode time are carried over; the presentation time alone changes.
  const CMSampleTimingInfo timing{CMSampleBufferGetDuration(sampleBuffer),
                                  CMTimeMake(static_cast<int64_t>(nanoseconds), 1'000'000'000),
                                  CMSampleBufferGetDecodeTimeStamp(sampleBuffer)};
  CFReference<CMSampleBufferRef> copy;
  if (CMSampleBufferCreateReadyWithImageBuffer(kCFAllocatorDefault, pixels, CMSampleBufferGetFormatDescription(sampleBuffer),
                                               &timing, copy.out()) != noErr) {
    return {};
  }
  return copy;
}

}  // namespace kestro
