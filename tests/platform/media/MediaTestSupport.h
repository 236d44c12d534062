// Shared pieces of the media stand-in tests: a fixture that starts each test
// without faults and fails it when objects it made are still alive, and
// helpers that build attribute dictionaries.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreMedia/CoreMedia.h>
#include <CoreVideo/CoreVideo.h>
#include <StandIn/Faults.h>
#include <StandIn/LiveObjects.h>
#include <StandIn/VideoControl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "CFReference.h"

namespace media_test {

using kestro::CFReference;

// Locals of a test body are destroyed before TearDown runs, so their references no longer count
// there. Members of a derived fixture are destroyed only after TearDown, so objects they still
// hold would be reported as unreleased.
class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::clearAllFaults();
    standin::resetCallCounts();
    standin::video::setExtraBytesPerRow(0);
    // The count is a baseline, not assumed to be zero, so objects that already existed before the
    // test don't make it fail.
    liveAtStart_ = standin::liveObjects();
  }
  void TearDown() override {
    // Faults and row padding are reset here as well as in SetUp, because they are global settings
    // and tests without this fixture don't reset them.
    standin::clearAllFaults();
    standin::video::setExtraBytesPerRow(0);
    EXPECT_EQ(standin::liveObjects(), liveAtStart_) << "objects made by the test were not released";
  }

 private:
  int64_t liveAtStart_ = 0;
};

// The type constant must match the width of the parameter, since CFNumberCreate reads the value
// through the pointer. The returned wrapper takes over the reference that the create call made, so
// the caller has nothing to release by hand.
inline CFReference<CFNumberRef> number(int64_t value) {
  return CFReference<CFNumberRef>(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &value));
}

inline CFReference<CFStringRef> string(const char* text) {
  return CFReference<CFStringRef>(CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8));
}

// Splits the pairs into the parallel arrays that CFDictionaryCreate takes, in the same order, so a
// later duplicate key stays later. The entries are borrowed: the callbacks retain them, and
// callers may drop their own references once this returns. An empty list gives a dictionary with
// no entries, not null.
inline CFReference<CFDictionaryRef> dictionary(const std::vector<std::pair<CFTypeRef, CFTypeRef>>& entries) {
  std::vector<const void*> keys;
  std::vector<const void*> values;
  for (const auto& [key, value] : entries) {
    keys.push_back(key);
    values.push_back(value);
  }
  return CFReference<CFDictionaryRef>(
      CFDictionaryCreate(kCFAllocatorDefault, keys.data(), values.data(), static_cast<CFIndex>(entries.size()),
                         &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}

// The attributes the product gives for its 1280x720 frames.
struct FrameAttributes {
  CFReference<CFNumberRef> width = number(1280);
  CFReference<CFNumberRef> height = number(720);
  CFReference<CFNumberRef> format = number(kCVPixelFormatType_32BGRA);
  // 5120 is one full row: 1280 pixels of 4 bytes each.
  CFReference<CFNumberRef> alignment = number(5120);
  CFReference<CFDictionaryRef> surface = dictionary({});
  // Must stay the last member. Members are initialised in declaration order, and this one reads
  // the pointers of those above.
  CFReference<CFDictionaryRef> all = dictionary({{kCVPixelBufferWidthKey, width.get()},
                                                 {kCVPixelBufferHeightKey, height.get()},
                                                 {kCVPixelBufferPixelFormatTypeKey, format.get()},
                                                 {kCVPixelBufferBytesPerRowAlignmentKey, alignment.get()},
                                                 {kCVPixelBufferIOSurfacePropertiesKey, surface.get()}});
};

inline CFReference<CVPixelBufferRef> makeBuffer(size_t width, size_t height, CFDictionaryRef attributes = nullptr) {
  CFReference<CVPixelBufferRef> buffer;
  EXPECT_EQ(
      CVPixelBufferCreate(kCFAllocatorDefault, width, height, kCVPixelFormatType_32BGRA, attributes, buffer.out()),
      kCVReturnSuccess);
  return buffer;
}

}  // namespace media_test
