// Ready sample buffers: their own references to one image buffer and its
// format description, and a copy of the timing.
#pragma once

#include <CoreMedia/CoreMedia.h>

#include <cstdint>
#include <optional>

#include "media/corefoundation/CFObject.h"

struct opaqueCMSampleBuffer final : standin::media::CFObject {
  static constexpr standin::ObjectKind kKind = standin::ObjectKind::SampleBuffer;

  // Takes a reference to both. A sample that came from another process's
  // stream carries the host time it was sent with and the stream's sequence
  // number for it (0: none).
  opaqueCMSampleBuffer(CVImageBufferRef imageBuffer, CMFormatDescriptionRef formatDescription,
                       const CMSampleTimingInfo& timing, std::optional<uint64_t> sentHostTime = std::nullopt,
                       uint64_t sequenceNumber = 0);
  ~opaqueCMSampleBuffer() override;

  CVImageBufferRef imageBuffer() const { return imageBuffer_; }
  CMFormatDescriptionRef formatDescription() const { return formatDescription_; }
  const CMSampleTimingInfo& timing() const { return timing_; }
  const std::optional<uint64_t>& sentHostTime() const { return sentHostTime_; }
  uint64_t sequenceNumber() const { return sequenceNumber_; }

 private:
  const CVImageBufferRef imageBuffer_;
  const CMFormatDescriptionRef formatDescription_;
  const CMSampleTimingInfo timing_;
  const std::optional<uint64_t> sentHostTime_;
  const uint64_t sequenceNumber_;
};
