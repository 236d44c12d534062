#include "producer/FrameSample.h"

#include <CoreVideo/CoreVideo.h>
#include <mac/AutoreleasePool.h>

#include <cstring>

#include "addon/Messages.h"
#include "extension/KestroStreamContract.h"

namespace kestro::bridge {
namespace {

CFReference<CFNumberRef> Number32(int32_t value) {
  return CFReference<CFNumberRef>(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value));
}

CFReference<CFNumberRef> Number64(int64_t value) {
  return CFReference<CFNumberRef>(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &value));
}

// The five attributes of every frame's pixel buffer; null if any part cannot be made.
CFReference<CFDictionaryRef> PixelBufferAttributes() {
  CFReference<CFDictionaryRef> surface(CFDictionaryCreate(
      kCFAllocatorDefault, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFReference<CFNumberRef> width = Number32(cameraFormat.width);
  CFReference<CFNumberRef> height = Number32(cameraFormat.height);
  CFReference<CFNumberRef> format = Number32(static_cast<int32_t>(cameraFormat.pixelFormat));
  CFReference<CFNumberRef> alignment = Number64(static_cast<int64_t>(cameraFormat.bytesPerRow()));
  if (!surface || !width || !height || !format || !alignment) {
    return {};
  }
  const void* keys[] = {kCVPixelBufferIOSurfacePropertiesKey, kCVPixelBufferWidthKey, kCVPixelBufferHeightKey,
                        kCVPixelBufferPixelFormatTypeKey, kCVPixelBufferBytesPerRowAlignmentKey};
  const void* values[] = {surface.get(), width.get(), height.get(), format.get(), alignment.get()};
  return CFReference<CFDictionaryRef>(CFDictionaryCreate(
      kCFAllocatorDefault, keys, values, 5, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}

FrameSample Failed(FrameSampleFailure failure, OSStatus status = noErr) {
  FrameSample result;
  result.failure = failure;
  result.status = status;
  return result;
}

}  // namespace

void CopyFrameRows(uint8_t* destination, size_t bytesPerRow, const uint8_t* pixels) {
  constexpr size_t rowBytes = cameraFormat.bytesPerRow();
  for (size_t row = 0; row < static_cast<size_t>(cameraFormat.height); ++row) {
    std::memcpy(destination + row * bytesPerRow, pixels + row * rowBytes, rowBytes);
  }
}

FrameSample MakeFrameSample(const uint8_t* pixels) {
  mac::AutoreleasePool pool;
  CFReference<CFDictionaryRef> attributes = PixelBufferAttributes();

  CFReference<CVPixelBufferRef> pixelBuffer;
  const CVReturn created = CVPixelBufferCreate(kCFAllocatorDefault, static_cast<size_t>(cameraFormat.width),
                                               static_cast<size_t>(cameraFormat.height), cameraFormat.pixelFormat,
                                               attributes.get(), pixelBuffer.out());
  if (created != kCVReturnSuccess || !pixelBuffer) {
    return Failed(FrameSampleFailure::PixelBufferCreate, created);
  }
  if (CVReturn locked = CVPixelBufferLockBaseAddress(pixelBuffer.get(), 0); locked != kCVReturnSuccess) {
    return Failed(FrameSampleFailure::LockBaseAddress, locked);
  }
  auto* base = static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(pixelBuffer.get()));
  const size_t bytesPerRow = CVPixelBufferGetBytesPerRow(pixelBuffer.get());
  if (base == nullptr || bytesPerRow < cameraFormat.bytesPerRow()) {
    CVPixelBufferUnlockBaseAddress(pixelBuffer.get(), 0);
    return Failed(FrameSampleFailure::InvalidPixelBuffer);
  }
  CopyFrameRows(base, bytesPerRow, pixels);
  CVPixelBufferUnlockBaseAddress(pixelBuffer.get(), 0);

  CFReference<CMVideoFormatDescriptionRef> description;
  if (OSStatus status =
          CMVideoFormatDescriptionCreateForImageBuffer(kCFAllocatorDefault, pixelBuffer.get(), description.out());
      status != noErr || !description) {
    return Failed(FrameSampleFailure::FormatDescription, status);
  }

  const CMSampleTimingInfo timing{CMTimeMake(cameraFormat.frameDurationValue(), cameraFormat.frameDurationTimescale()),
                                  CMClockGetTime(CMClockGetHostTimeClock()), kCMTimeInvalid};
  FrameSample result;
  result.status = CMSampleBufferCreateReadyWithImageBuffer(kCFAllocatorDefault, pixelBuffer.get(), description.get(),
                                                           &timing, result.sample.out());
  if (result.status != noErr || !result.sample) {
    return Failed(FrameSampleFailure::SampleBuffer, result.status);
  }
  return result;
}

std::string FrameSampleFailureMessage(FrameSampleFailure failure, OSStatus status) {
  switch (failure) {
    case FrameSampleFailure::None:
      return {};
    case FrameSampleFailure::PixelBufferCreate:
      return CameraMessage(" frame creation failed in CVPixelBufferCreate.");
    case FrameSampleFailure::LockBaseAddress:
      return CameraMessage(" frame locking failed in CVPixelBufferLockBaseAddress.");
    case FrameSampleFailure::InvalidPixelBuffer:
      return CameraMessage(" created an invalid BGRA pixel buffer.");
    case FrameSampleFailure::FormatDescription:
      return OSStatusError("CMVideoFormatDescriptionCreateForImageBuffer", status);
    case FrameSampleFailure::SampleBuffer:
      return OSStatusError("CMSampleBufferCreateReadyWithImageBuffer", status);
  }
  return {};
}

}  // namespace kestro::bridge
