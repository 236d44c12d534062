// Producer frames and checks on what the video program receives.
#pragma once

#include <CoreMedia/CoreMedia.h>
#include <CoreVideo/CoreVideo.h>
#include <StandIn/Clock.h>

#include <cstdint>
#include <cstring>

#include "CFReference.h"
#include "KestroStreamContract.h"

namespace kestro::testing {

// A 1280x720 BGRA frame of one grey shade, stamped with `presentationNanoseconds`,
// or, as the bridge stamps its frames, with the host clock now.
inline CFReference<CMSampleBufferRef> makeProducerFrame(uint8_t shade, int64_t presentationNanoseconds = -1) {
  if (presentationNanoseconds < 0) {
    presentationNanoseconds = static_cast<int64_t>(standin::clock::nowNanoseconds());
  }
  CFReference<CVPixelBufferRef> pixels;
  if (CVPixelBufferCreate(kCFAllocatorDefault, cameraFormat.width, cameraFormat.height, cameraFormat.pixelFormat,
                          nullptr, pixels.out()) != kCVReturnSuccess) {
    return {};
  }
  CVPixelBufferLockBaseAddress(pixels.get(), 0);
  std::memset(CVPixelBufferGetBaseAddress(pixels.get()), shade,
              CVPixelBufferGetBytesPerRow(pixels.get()) * static_cast<size_t>(cameraFormat.height));
  CVPixelBufferUnlockBaseAddress(pixels.get(), 0);
  CFReference<CMVideoFormatDescriptionRef> description;
  CMVideoFormatDescriptionCreateForImageBuffer(kCFAllocatorDefault, pixels.get(), description.out());
  const CMSampleTimingInfo timing{CMTimeMake(cameraFormat.frameDurationValue(), cameraFormat.frameDurationTimescale()),
                                  CMTimeMake(presentationNanoseconds, 1'000'000'000), kCMTimeInvalid};
  CFReference<CMSampleBufferRef> sample;
  CMSampleBufferCreateReadyWithImageBuffer(kCFAllocatorDefault, pixels.get(), description.get(), &timing, sample.out());
  return sample;
}

// True when every byte of the frame's rows holds `b g r a`.
inline bool everyPixelIs(CMSampleBufferRef sample, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  CVPixelBufferRef pixels = CMSampleBufferGetImageBuffer(sample);
  if (pixels == nullptr || CVPixelBufferLockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly) != kCVReturnSuccess) {
    return false;
  }
  const auto* base = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(pixels));
  const size_t length = CVPixelBufferGetBytesPerRow(pixels) * CVPixelBufferGetHeight(pixels);
  bool same = base != nullptr;
  for (size_t i = 0; same && i < length; i += 4) {
    same = base[i] == b && base[i + 1] == g && base[i + 2] == r && base[i + 3] == a;
  }
  CVPixelBufferUnlockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly);
  return same;
}

}  // namespace kestro::testing
