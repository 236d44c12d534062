// Shared fixture of the hardware stand-in tests: a clean simulated system and
// fault table per test, and small samples to enqueue.
#pragma once

#include <CoreMedia/CoreMedia.h>
#include <CoreMediaIO/CMIOHardware.h>
#include <CoreVideo/CoreVideo.h>
#include <StandIn/Faults.h>
#include <StandIn/LiveObjects.h>
#include <StandIn/SimulatedSystem.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hardware_test {

namespace hw = standin::hardware;

// Gives each hardware test an empty simulated system and the helpers to fill and read it. `clean`
// runs before and after a test; the second run precedes the leak check, so objects held by the
// simulation are gone and whatever still lives was leaked by the test. A fixture that overrides
// `SetUp` or `TearDown` must call these. The caller of `makeSample` owns the sample until it
// releases it or enqueues it successfully.
class HardwareTest : public ::testing::Test {
 protected:
  void SetUp() override { clean(); }
  void TearDown() override {
    clean();
    EXPECT_EQ(standin::liveObjects(), 0) << "a platform object was leaked";
  }
  static void clean() {
    hw::reset();
    standin::clearAllFaults();
    standin::resetCallCounts();
  }

  // A device with one stream named "Sink" in the input scope.
  struct Camera {
    CMIOObjectID device;
    CMIOObjectID stream;
  };
  static Camera addCamera(hw::StreamOptions options = {}) {
    const CMIOObjectID device = hw::addDevice("CAMERA-UID", "Camera");
    return {device, hw::addStream(device, "Sink", hw::StreamScope::Input, options)};
  }
};

// A small ready sample (64x4 BGRA) stamped with `presentation` nanoseconds.
inline CMSampleBufferRef makeSample(int64_t presentation = 1000) {
  CVPixelBufferRef pixels = nullptr;
  EXPECT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 64, 4, kCVPixelFormatType_32BGRA, nullptr, &pixels), 0);
  CMVideoFormatDescriptionRef description = nullptr;
  EXPECT_EQ(CMVideoFormatDescriptionCreateForImageBuffer(kCFAllocatorDefault, pixels, &description), 0);
  // Lasts 1/30 second. The default presentation of 1000 over a timescale of 1000000000 is one
  // microsecond; no decode time is given.
  const CMSampleTimingInfo timing{CMTimeMake(1, 30), CMTimeMake(presentation, 1000000000), kCMTimeInvalid};
  CMSampleBufferRef sample = nullptr;
  EXPECT_EQ(CMSampleBufferCreateReadyWithImageBuffer(kCFAllocatorDefault, pixels, description, &timing, &sample), 0);
  // The sample keeps its own references to both, so these can go and the sample's release frees
  // everything.
  CFRelease(description);
  CFRelease(pixels);
  return sample;
}

inline std::vector<CMIOObjectID> readList(CMIOObjectID object, CMIOObjectPropertySelector selector,
                                          CMIOObjectPropertyScope scope) {
  const CMIOObjectPropertyAddress address{selector, scope, kCMIOObjectPropertyElementMain};
  UInt32 size = 0;
  EXPECT_EQ(CMIOObjectGetPropertyDataSize(object, &address, 0, nullptr, &size), 0);
  // Two identifiers of 4 bytes report a size of 8 and give a list of two. If the size query fails,
  // `size` stays 0 and the list is empty.
  std::vector<CMIOObjectID> list(size / sizeof(CMIOObjectID));
  UInt32 used = 0;
  EXPECT_EQ(CMIOObjectGetPropertyData(object, &address, 0, nullptr, size, &used, list.data()), 0);
  // Trims the list to what the read says it delivered, which can be less than the size announced
  // before.
  list.resize(used / sizeof(CMIOObjectID));
  return list;
}

}  // namespace hardware_test
