#include "streams/BlackFrame.h"

#include <array>
#include <cstdint>

#include "FatalStop.h"
#include "KestroStreamContract.h"
#include "decisions/SampleTiming.h"

namespace kestro {
namespace {

// Four placeholder pixels, the unit memset_pattern16 repeats.
constexpr std::array<uint8_t, 16> blackPattern = [] {
  std::array<uint8_t, 16> pattern{};
  for (size_t i = 0; i < pattern.size(); ++i) {
    pattern[i] = placeholderPixel[i % sizeof(placeholderPixel)];
  }
  return pattern;
}();

CFReference<CFNumberRef> makeNumber(int32_t value) {
  return CFReference<CFNumberRef>(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value));
}

CFReference<CFDictionaryRef> makeDictionary(const void** keys, const void** values, CFIndex count) {
  return CFReference<CFDictionaryRef>(CFDictionaryCreate(
      kCFAllocatorDefault, keys, values, count, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}

// False when the buffer could not be filled: pools recycle without clearing,
// so such a buffer still holds whatever it carried before.
bool fillBlack(CVPixelBufferRef pixelBuffer) {
  if (CVPixelBufferLockBaseAddress(pixelBuffer, 0) != kCVReturnSuccess) {
    return false;
  }
  bool filled = false;
  if (void* base = CVPixelBufferGetBaseAddress(pixelBuffer)) {
    // The contract's height, so row padding gets the pattern too.
    const size_t length = CVPixelBufferGetBytesPerRow(pixelBuffer) * static_cast<size_t>(cameraFormat.height);
    if (length != 0) {
      memset_pattern16(base, blackPattern.data(), length);
      filled = true;
    }
  }
  CVPixelBufferUnlockBaseAddress(pixelBuffer, 0);
  return filled;
}

}  // namespace

CFReference<CVPixelBufferPoolRef> makeBlackFramePool() {
  const auto width = makeNumber(cameraFormat.width);
  const auto height = makeNumber(cameraFormat.height);
  const auto pixelFormat = makeNumber(static_cast<int32_t>(cameraFormat.pixelFormat));
  const auto rowAlignment = makeNumber(static_cast<int32_t>(cameraFormat.bytesPerRow()));
  const auto surfaceProperties = makeDictionary(nullptr, nullptr, 0);
  const void* keys[] = {kCVPixelBufferWidthKey, kCVPixelBufferHeightKey, kCVPixelBufferPixelFormatTypeKey,
                        kCVPixelBufferBytesPerRowAlignmentKey, kCVPixelBufferIOSurfacePropertiesKey};
  const void* values[] = {width.get(), height.get(), pixelFormat.get(), rowAlignment.get(), surfaceProperties.get()};
  const auto attributes = makeDictionary(keys, values, 5);

  CFReference<CVPixelBufferPoolRef> pool;
  const CVReturn status = CVPixelBufferPoolCreate(kCFAllocatorDefault, nullptr, attributes.get(), pool.out());
  if (status != kCVReturnSuccess || !pool) {
    fatalTrap();
  }
  return pool;
}

CFReference<CMSampleBufferRef> makeBlackFrame(CVPixelBufferPoolRef pool, CMFormatDescriptionRef formatDescription) {
  CFReference<CVPixelBufferRef> pixelBuffer;
  if (CVPixelBufferPoolCreatePixelBuffer(kCFAllocatorDefault, pool, pixelBuffer.out()) != kCVReturnSuccess ||
      !pixelBuffer) {
    return {};
  }
  if (!fillBlack(pixelBuffer.get())) {
    return {};  // the buffer goes back to the pool; the next tick tries again
  }

  const CMSampleTimingInfo timing{frameDuration(), CMClockGetTime(CMClockGetHostTimeClock()), kCMTimeInvalid};
  CFReference<CMSampleBufferRef> sampleBuffer;
  if (CMSampleBufferCreateReadyWithImageBuffer(kCFAllocatorDefault, pixelBuffer.get(), formatDescription, &timing,
                                               sampleBuffer.out()) != noErr ||
      !sampleBuffer) {
    return {};
  }
  // The sample buffer keeps its own reference; ours goes back with the scope.
  return sampleBuffer;
}

}  // namespace kestro
