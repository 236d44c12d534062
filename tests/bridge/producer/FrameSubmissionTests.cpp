// The locked part of pushFrame against the simulated sink, with the platform's
// consumer taking samples on its own thread: the in-flight mark, the drain
// racing the consumer, and every sample released exactly once.
#include <StandIn/Faults.h>
#include <StandIn/LiveObjects.h>
#include <StandIn/SimulatedSystem.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "extension/KestroStreamContract.h"
#include "producer/FrameSubmission.h"
#include "producer/SinkConnection.h"

namespace kestro::bridge {
namespace {

namespace hw = standin::hardware;

class FrameSubmissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hw::reset();
    standin::clearAllFaults();
    const CMIOObjectID device = hw::addDevice(deviceIDText, cameraName);
    sink_ = hw::addStream(device, sinkStreamName, hw::StreamScope::Input);
    std::lock_guard<std::mutex> guard(gWriterMutex);
    std::string error;
    ASSERT_TRUE(OpenSinkLocked(error)) << error;
    ASSERT_TRUE(StartLocked());
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> guard(gWriterMutex);
      CloseSinkLocked();
    }
    for (auto kind : {standin::ObjectKind::PixelBuffer, standin::ObjectKind::FormatDescription,
                      standin::ObjectKind::SampleBuffer, standin::ObjectKind::Dictionary}) {
      EXPECT_EQ(standin::liveObjects(kind), 0) << static_cast<int>(kind);
    }
    hw::reset();
  }
  // What start does once the connection is open.
  static bool StartLocked() {
    if (CMIODeviceStartStream(gDeviceID, gSinkStreamID) != kCMIOHardwareNoError) {
      return false;
    }
    gStarted = true;
    gFramesReceived = 0;
    gFramesDropped = 0;
    return true;
  }
  PushOutcome Push() {
    std::lock_guard<std::mutex> guard(gWriterMutex);
    return PushFrameLocked({static_cast<uint32_t>(cameraFormat.width), static_cast<uint32_t>(cameraFormat.height),
                            static_cast<uint32_t>(cameraFormat.framesPerSecond), pixels_.data(), pixels_.size()})
        .outcome;
  }

  CMIOObjectID sink_ = 0;
  std::vector<uint8_t> pixels_ = std::vector<uint8_t>(cameraFormat.frameBytes(), 0x3C);
};

TEST_F(FrameSubmissionTest, EverySampleIsTakenOrDroppedWhileTheConsumerRunsAlongside) {
  constexpr int kFrames = 150;
  int queued = 0;
  for (int i = 0; i < kFrames; ++i) {
    const PushOutcome outcome = Push();
    ASSERT_TRUE(outcome == PushOutcome::Queued || outcome == PushOutcome::Dropped);
    queued += outcome == PushOutcome::Queued ? 1 : 0;
  }
  // Waits until the consumer has taken everything queued, before the lock is taken for the final
  // counts.
  ASSERT_TRUE(hw::waitForTaken(sink_, static_cast<size_t>(queued), std::chrono::seconds(30)));
  std::lock_guard<std::mutex> guard(gWriterMutex);
  EXPECT_EQ(gFramesReceived, static_cast<uint64_t>(queued));
  EXPECT_EQ(gFramesReceived + gFramesDropped, static_cast<uint64_t>(kFrames));
  EXPECT_EQ(hw::enqueuedCount(sink_), static_cast<uint64_t>(queued));
  // Without this the test would also pass if all 150 frames were dropped and the consumer never
  // had anything to take.
  EXPECT_GT(queued, 0);
}

// When the stop begins, the consumer may already have taken the sample or it may still be queued.
// Sixty rounds give both orders a chance. Either way the in-flight mark must end up null, and a
// sample nobody released shows up in TearDown's counts.
TEST_F(FrameSubmissionTest, TheDrainAndTheConsumerReleaseEachSampleOnce) {
  for (int i = 0; i < 60; ++i) {
    Push();
    std::lock_guard<std::mutex> guard(gWriterMutex);
    ASSERT_EQ(StopSinkStreamLocked(), kCMIOHardwareNoError);
    EXPECT_EQ(gInFlightSample.load(), nullptr);
    ASSERT_TRUE(StartLocked());
  }
}

TEST_F(FrameSubmissionTest, FailuresCountAsDroppedAndLeaveNothingInFlight) {
  // On demand, the consumer takes nothing until takeOne is called, so the outcome of each push
  // below is fixed and not a matter of timing.
  hw::setConsumerMode(sink_, hw::ConsumerMode::OnDemand);
  standin::failCall("CMSimpleQueueEnqueue", -12773, 1);
  EXPECT_EQ(Push(), PushOutcome::Dropped);
  standin::failCall("CVPixelBufferCreate", -6662, 1);
  EXPECT_EQ(Push(), PushOutcome::Error);
  EXPECT_EQ(gInFlightSample.load(), nullptr);
  EXPECT_EQ(Push(), PushOutcome::Queued);
  // The sample queued just before has not been taken, so there is no room for this one.
  EXPECT_EQ(Push(), PushOutcome::Dropped);
  {
    std::lock_guard<std::mutex> guard(gWriterMutex);
    const PushResult wrong = PushFrameLocked({1280, 720, 30, pixels_.data(), pixels_.size() - 1});
    EXPECT_EQ(wrong.outcome, PushOutcome::RangeError);
    EXPECT_EQ(wrong.message, "Frame must be 1280x720 BGRA at 30 fps.");
    EXPECT_EQ(gFramesReceived, 1u);
    // The four are the failed enqueue, the failed pixel buffer, the push onto the occupied queue
    // and the frame one byte short. The one queued frame is the only one received.
    EXPECT_EQ(gFramesDropped, 4u);
  }
  // Taking the sample clears the in-flight mark, and that is what lets the next push through.
  ASSERT_TRUE(hw::takeOne(sink_));
  EXPECT_EQ(gInFlightSample.load(), nullptr);
  EXPECT_EQ(Push(), PushOutcome::Queued);
}

}  // namespace
}  // namespace kestro::bridge
