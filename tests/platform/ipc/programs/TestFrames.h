// The frames that the test programs exchange: small BGRA pictures whose every
// byte follows from the frame's number, so a receiver can check them whole.
#pragma once

#include <CoreMedia/CoreMedia.h>
#include <CoreVideo/CoreVideo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ipc_test {

inline constexpr size_t kFrameWidth = 320;
inline constexpr size_t kFrameHeight = 180;

inline uint8_t patternByte(uint64_t number, size_t row, size_t column) {
  return static_cast<uint8_t>(number * 7 + row * 3 + column);
}

// The host time a publisher sends frame `number` with.
inline uint64_t hostTimeOf(uint64_t number) { return 1'000'000'000 + number * 1'000; }

// A new sample (the caller owns it) whose pixels carry the number.
inline CMSampleBufferRef makeFrame(uint64_t number) {
  CVPixelBufferRef pixels = nullptr;
  if (CVPixelBufferCreate(kCFAllocatorDefault, kFrameWidth, kFrameHeight, kCVPixelFormatType_32BGRA, nullptr,
                          &pixels) != kCVReturnSuccess) {
    return nullptr;
  }
  CVPixelBufferLockBaseAddress(pixels, 0);
  auto* base = static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(pixels));
  const size_t rowBytes = CVPixelBufferGetBytesPerRow(pixels);
  for (size_t row = 0; row < kFrameHeight; ++row) {
    for (size_t column = 0; column < kFrameWidth * 4; ++column) {
      base[row * rowBytes + column] = patternByte(number, row, column);
    }
  }
  std::memcpy(base, &number, sizeof number);
  CVPixelBufferUnlockBaseAddress(pixels, 0);
  CMVideoFormatDescriptionRef description = nullptr;
  CMVideoFormatDescriptionCreateForImageBuffer(kCFAllocatorDefault, pixels, &description);
  const CMSampleTimingInfo timing{CMTimeMake(1, 30), CMTimeMake(static_cast<int64_t>(number), 30), kCMTimeInvalid};
  CMSampleBufferRef sample = nullptr;
  CMSampleBufferCreateReadyWithImageBuffer(kCFAllocatorDefault, pixels, description, &timing, &sample);
  CFRelease(description);
  CFRelease(pixels);
  return sample;
}

// The number a frame carries, when every byte of it is as it should be.
inline bool readFrame(CMSampleBufferRef sample, uint64_t& number) {
  CVPixelBufferRef pixels = CMSampleBufferGetImageBuffer(sample);
  if (pixels == nullptr || CVPixelBufferGetWidth(pixels) != kFrameWidth ||
      CVPixelBufferGetHeight(pixels) != kFrameHeight ||
      CVPixelBufferLockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly) != kCVReturnSuccess) {
    return false;
  }
  const auto* base = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(pixels));
  const size_t rowBytes = CVPixelBufferGetBytesPerRow(pixels);
  std::memcpy(&number, base, sizeof number);
  bool whole = true;
  for (size_t row = 0; row < kFrameHeight && whole; ++row) {
    for (size_t column = row == 0 ? sizeof number : 0; column < kFrameWidth * 4; ++column) {
      if (base[row * rowBytes + column] != patternByte(number, row, column)) {
        whole = false;
        break;
      }
    }
  }
  CVPixelBufferUnlockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly);
  return whole;
}

}  // namespace ipc_test
