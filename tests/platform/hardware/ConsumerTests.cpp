// The consumer of a stream's queue: modes, started-only taking, what it keeps
// of each sample, foreign elements.
#include <StandIn/VideoControl.h>

#include <cstring>
#include <thread>

#include "HardwareTestSupport.h"

namespace hardware_test {
namespace {

// Examines the simulated consumer at the far end of a stream's queue: when it takes a sample and
// what it records about it. The fixture adds a camera and holds one reference to its queue; a test
// picks a consumer mode, starts the stream, enqueues, and then calls `takeOne` or waits for the
// taken count. A successful enqueue passes the sample's reference on to whoever dequeues it.
// Samples left over are therefore drained in `TearDown`, before the base class counts leaks.
class ConsumerTest : public HardwareTest {
 protected:
  void SetUp() override {
    // The base comes first because it resets the simulation and would remove a camera added
    // earlier.
    HardwareTest::SetUp();
    camera_ = addCamera();
    ASSERT_EQ(CMIOStreamCopyBufferQueue(camera_.stream, nullptr, nullptr, &queue_), 0);
  }
  void TearDown() override {
    // Stopping first keeps the consumer from competing with the drain. The status is ignored,
    // since some tests have already stopped the stream or removed the device.
    CMIODeviceStopStream(camera_.device, camera_.stream);
    while (const void* left = CMSimpleQueueDequeue(queue_)) {
      CFRelease(left);
    }
    CFRelease(queue_);
    HardwareTest::TearDown();
  }
  bool start() { return CMIODeviceStartStream(camera_.device, camera_.stream) == 0; }
  bool stop() { return CMIODeviceStopStream(camera_.device, camera_.stream) == 0; }

  Camera camera_{};
  CMSimpleQueueRef queue_ = nullptr;
};

TEST_F(ConsumerTest, OnDemandTakesOneSamplePerRequestAndOnlyWhileStarted) {
  ASSERT_TRUE(hw::setConsumerMode(camera_.stream, hw::ConsumerMode::OnDemand));
  ASSERT_EQ(CMSimpleQueueEnqueue(queue_, makeSample()), 0);
  EXPECT_FALSE(hw::takeOne(camera_.stream)) << "not started";
  ASSERT_TRUE(start());
  // In this mode starting takes nothing by itself; the queued sample waits for a request.
  EXPECT_EQ(hw::takenCount(camera_.stream), 0u);
  EXPECT_TRUE(hw::takeOne(camera_.stream));
  EXPECT_FALSE(hw::takeOne(camera_.stream)) << "empty";
  ASSERT_EQ(CMSimpleQueueEnqueue(queue_, makeSample()), 0);
  ASSERT_TRUE(stop());
  EXPECT_FALSE(hw::takeOne(camera_.stream)) << "stopped";
  // The refused request left the sample in the queue, and `TearDown` releases it.
  EXPECT_EQ(CMSimpleQueueGetCount(queue_), 1);
  EXPECT_EQ(hw::takenCount(camera_.stream), 1u);
}

TEST_F(ConsumerTest, TakeAtOnceWaitsForTheStartAndTakesWhatWasQueued) {
  // No mode is set in this test, so it also pins down that a new stream takes without being asked.
  ASSERT_EQ(CMSimpleQueueEnqueue(queue_, makeSample()), 0);
  EXPECT_EQ(hw::takenCount(camera_.stream), 0u);
  ASSERT_TRUE(start());
  ASSERT_TRUE(hw::waitForTaken(camera_.stream, 1, std::chrono::seconds(10)));
  for (int i = 0; i < 50; ++i) {
    CMSampleBufferRef sample = makeSample();
    ASSERT_EQ(CMSimpleQueueEnqueue(queue_, sample), 0);
    // Waiting each time keeps the one-place queue free for the next enqueue. The sample queued
    // before the loop counts as 1, so the first round waits for 2 and the last for 51.
    ASSERT_TRUE(hw::waitForTaken(camera_.stream, 2 + static_cast<size_t>(i), std::chrono::seconds(10)));
  }
  // The records of taken samples remain but hold no reference to them; otherwise samples would
  // still be alive here.
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::SampleBuffer), 0);
}

TEST_F(ConsumerTest, StalledAndStoppedConsumersTakeNothing) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(hw::setConsumerMode(camera_.stream, hw::ConsumerMode::Stalled));
  ASSERT_EQ(CMSimpleQueueEnqueue(queue_, makeSample()), 0);
  EXPECT_FALSE(hw::takeOne(camera_.stream));
  // A wait that is expected to fail runs its full time, so it is kept to 50 ms. The 10 seconds
  // elsewhere are only an upper limit.
  EXPECT_FALSE(hw::waitForTaken(camera_.stream, 1, std::chrono::milliseconds(50)));
  ASSERT_TRUE(stop());
  ASSERT_TRUE(hw::setConsumerMode(camera_.stream, hw::ConsumerMode::TakeAtOnce));
  // Leaving the stalled mode is not enough: the stream is stopped, so the sample stays queued
  // until the next start.
  EXPECT_FALSE(hw::waitForTaken(camera_.stream, 1, std::chrono::milliseconds(50)));
  EXPECT_EQ(CMSimpleQueueGetCount(queue_), 1);
  ASSERT_TRUE(start());
  EXPECT_TRUE(hw::waitForTaken(camera_.stream, 1, std::chrono::seconds(10)));
}

TEST_F(ConsumerTest, KeepsTimingAndOnRequestThePixelsAtTheBuffersPitch) {
  // Has to precede `makeSample`, because the pitch is fixed when the pixel buffer is created.
  standin::video::setExtraBytesPerRow(16);
  hw::setConsumerMode(camera_.stream, hw::ConsumerMode::OnDemand);
  ASSERT_TRUE(hw::setRecordPixels(camera_.stream, true));
  ASSERT_TRUE(start());
  CMSampleBufferRef sample = makeSample(123456);
  CVPixelBufferRef pixels = CMSampleBufferGetImageBuffer(sample);
  ASSERT_EQ(CVPixelBufferLockBaseAddress(pixels, 0), 0);
  const size_t pitch = CVPixelBufferGetBytesPerRow(pixels);
  // Fills all 4 rows including their padding, so that the padding can be checked in the copy as
  // well.
  std::memset(CVPixelBufferGetBaseAddress(pixels), 0x5A, pitch * 4);
  CVPixelBufferUnlockBaseAddress(pixels, 0);
  standin::video::setExtraBytesPerRow(0);
  ASSERT_EQ(CMSimpleQueueEnqueue(queue_, sample), 0);
  ASSERT_TRUE(hw::takeOne(camera_.stream));

  const auto taken = hw::takenSamples(camera_.stream);
  ASSERT_EQ(taken.size(), 1u);
  const hw::TakenSample& record = taken[0];
  EXPECT_FALSE(record.foreign);
  EXPECT_EQ(record.duration.value, 1);
  EXPECT_EQ(record.duration.timescale, 30);
  EXPECT_EQ(record.presentationTime.value, 123456);
  // `makeSample` passes an invalid decode time, and the record must keep it invalid rather than
  // turn it into zero.
  EXPECT_FALSE(CMTIME_IS_VALID(record.decodeTime));
  EXPECT_TRUE(record.dataReady);
  EXPECT_EQ(record.width, 64u);
  EXPECT_EQ(record.height, 4u);
  EXPECT_EQ(record.bytesPerRow, pitch);
  // 64 pixels of 4 bytes make 256, plus the 16 extra bytes gives at least 272. The platform may
  // round the pitch up further.
  EXPECT_GE(pitch, 64u * 4 + 16);
  EXPECT_EQ(record.pixelFormat, kCVPixelFormatType_32BGRA);
  ASSERT_EQ(record.pixels.size(), pitch * 4);
  EXPECT_EQ(record.pixels.front(), 0x5A);
  // The last byte lies in the padding of the last row, so this shows that whole rows were copied,
  // not just the visible pixels.
  EXPECT_EQ(record.pixels.back(), 0x5A);
  hw::clearTakenSamples(camera_.stream);
  EXPECT_EQ(hw::takenCount(camera_.stream), 0u);
}

TEST_F(ConsumerTest, ForeignElementsAreTakenAndRecognisedNotReleased) {
  hw::setConsumerMode(camera_.stream, hw::ConsumerMode::OnDemand);
  ASSERT_TRUE(start());
  ASSERT_TRUE(hw::enqueueForeign(camera_.stream));
  EXPECT_EQ(hw::queueCount(camera_.stream), 1);
  // The test must take the foreign element itself: `TearDown` would pass anything left in the
  // queue to `CFRelease`, which expects a platform object.
  ASSERT_TRUE(hw::takeOne(camera_.stream));
  const auto taken = hw::takenSamples(camera_.stream);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(taken[0].foreign);
}

TEST_F(ConsumerTest, RemovingTheStreamEndsAWaitingTakeAndTheConsumer) {
  hw::setConsumerMode(camera_.stream, hw::ConsumerMode::TakeAtOnce);
  ASSERT_TRUE(start());
  // The queue is empty and the stream started, so the consumer has nothing to take when the device
  // and its stream go away.
  ASSERT_TRUE(hw::removeDevice(camera_.device));
  // -1 means there is no such stream, as opposed to 0 for an empty queue.
  EXPECT_EQ(hw::queueCount(camera_.stream), -1);
  EXPECT_FALSE(hw::takeOne(camera_.stream));
  EXPECT_EQ(CMIODeviceStopStream(camera_.device, camera_.stream), kCMIOHardwareBadDeviceError);
  // The client's queue reference still works; nothing consumes from it.
  CMSampleBufferRef sample = makeSample();
  ASSERT_EQ(CMSimpleQueueEnqueue(queue_, sample), 0);
  EXPECT_EQ(CMSimpleQueueDequeue(queue_), sample);
  CFRelease(sample);
}

TEST_F(ConsumerTest, ACapacityTheQueueRefusesMakesNoStream) {
  const CMIOObjectID device = hw::addDevice("ZERO", "Zero");
  EXPECT_EQ(hw::addStream(device, "S", hw::StreamScope::Input, {.queueCapacity = 0}), kCMIOObjectUnknown);
  // The same device accepts the same stream name with a valid capacity, so the refused attempt
  // left nothing in the way.
  EXPECT_NE(hw::addStream(device, "S", hw::StreamScope::Input, {.queueCapacity = 2}), kCMIOObjectUnknown);
}

}  // namespace
}  // namespace hardware_test
