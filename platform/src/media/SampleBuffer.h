// Ready sample buffers: their own references to one image buffer and its
// format description, and a copy of the timing.
#pragma once

#include <CoreMedia/CoreMedia.h>

#include "CFObject.h"

struct opaqueCMSampleBuffer final : standin::media::CFObject {
  static constexpr standin::ObjectKind kKind = standin::ObjectKind::SampleBuffer;

  // Takes a reference to both.
  opaqueCMSampleBuffer(CVImageBufferRef imageBuffer, CMFormatDescriptionRef formatDescription,
                       const CMSampleTimingInfo& timing);
  ~opaqueCMSampleBuffer() override;

  CVImageBufferRef imageBuffer() const { return imageBuffer_; }
  CMFormatDescriptionRef formatDescription() const { return formatDescription_; }
  const CMSampleTimingInfo& timing() const { return timing_; }

 private:
  const CVImageBufferRef imageBuffer_;
  const CMFormatDescriptionRef formatDescription_;
  const CMSampleTimingInfo timing_;
};
