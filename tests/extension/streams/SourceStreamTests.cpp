// The source stream's clients, its 30 fps timer and the black frame.
#include <gtest/gtest.h>

#include "CameraFixture.h"
#include "Frames.h"
#include "decisions/RecentSinkFrame.h"

namespace kestro::testing {
namespace {

// Adds a reader whose pixel memory is spoiled on purpose, so that a black frame sent without being
// painted shows up as 0x7F bytes.
class ExtensionSourceStream : public CameraTest {
 protected:
  // A reader whose first frame's buffer is scribbled on afterwards, as a
  // producer frame would leave a pooled buffer; what it got is forgotten.
  Client readerWithScribbledBuffer() {
    auto reader = startReader();
    // EXPECT instead of ASSERT, because this function returns a value. Callers check HasFailure
    // before they go on.
    EXPECT_TRUE(harness->waitForReceived(reader, 1, kWait));
    const auto received = harness->received(reader);
    // After a timeout there is no first frame to write to, and front() on an empty list is
    // undefined.
    if (received.empty()) {
      return reader;
    }
    CVPixelBufferRef pixels = CMSampleBufferGetImageBuffer(received.front().sample);
    CVPixelBufferLockBaseAddress(pixels, 0);
    // Whole rows are overwritten, any padding included: 5120 bytes by 720 rows in the format
    // checked below.
    std::memset(CVPixelBufferGetBaseAddress(pixels), 0x7F, CVPixelBufferGetBytesPerRow(pixels) * cameraFormat.height);
    CVPixelBufferUnlockBaseAddress(pixels, 0);
    // Gives up the harness's hold on the sample. The local list lets go on return, and then the
    // spoiled buffer can go back to its pool.
    harness->clearReceived(reader);
    return reader;
  }
};

TEST_F(ExtensionSourceStream, FirstStartSendsBlackAtOnceAndOnlyTheLastStopCancels) {
  const auto first = startReader("first");
  ASSERT_TRUE(harness->waitForReceived(first, 1, kWait));
  EXPECT_TRUE(source().timerRunning());

  const auto second = startReader("second");
  EXPECT_EQ(source().currentStreamingClientCount(), 2);
  EXPECT_EQ(sourceClientCount(), 2);
  drainSource();
  // The clock has not moved, so a second frame could only come from a tick set off by the new
  // client.
  EXPECT_EQ(harness->receivedCount(first), 1u) << "a later start must not tick on its own";

  advance(kTick);
  ASSERT_TRUE(harness->waitForReceived(first, 2, kWait));
  // One tick serves both clients. It is the second frame for the first reader and the first for
  // the later one.
  ASSERT_TRUE(harness->waitForReceived(second, 1, kWait));

  ASSERT_TRUE(harness->stop(harness->sourceStream(), first));
  EXPECT_EQ(source().currentStreamingClientCount(), 1);
  EXPECT_EQ(sourceClientCount(), 1);
  EXPECT_TRUE(source().timerRunning());
  advance(kTick);
  ASSERT_TRUE(harness->waitForReceived(second, 2, kWait));

  ASSERT_TRUE(harness->stop(harness->sourceStream(), second));
  EXPECT_EQ(source().currentStreamingClientCount(), 0);
  EXPECT_EQ(sourceClientCount(), 0);
  EXPECT_FALSE(source().timerRunning());
  // Ten periods would bring ten frames if the timer were still alive; the counts below must stay
  // at two each.
  advance(10 * kTick);
  drainSource();
  harness->settle();
  EXPECT_EQ(harness->receivedCount(first), 2u);
  EXPECT_EQ(harness->receivedCount(second), 2u);

  // A new first client gets a new timer that again fires at once.
  ASSERT_TRUE(harness->start(harness->sourceStream(), first));
  // The third frame arrives without moving the clock, so the restart does not wait for a full
  // period.
  EXPECT_TRUE(harness->waitForReceived(first, 3, kWait));
}

TEST_F(ExtensionSourceStream, StopWithoutStartChangesNothing) {
  // Called on the stream itself with no client started: the count must stay at zero instead of
  // falling to -1, and a null error pointer is accepted.
  EXPECT_TRUE(source().stopStreamAndReturnError(nullptr));
  EXPECT_EQ(source().currentStreamingClientCount(), 0);
  EXPECT_EQ(sourceClientCount(), 0);
  EXPECT_FALSE(source().timerRunning());
}

TEST_F(ExtensionSourceStream, BlackFrameIsOpaqueBlackOfTheContractFormat) {
  const auto reader = startReader();
  ASSERT_TRUE(harness->waitForReceived(reader, 1, kWait));
  const auto received = harness->received(reader).front();
  const CMSampleBufferRef sample = received.sample;

  CVPixelBufferRef pixels = CMSampleBufferGetImageBuffer(sample);
  ASSERT_NE(pixels, nullptr);
  // Written as plain numbers and not taken from cameraFormat, so a change of the shared constants
  // shows up here.
  EXPECT_EQ(CVPixelBufferGetWidth(pixels), 1280u);
  EXPECT_EQ(CVPixelBufferGetHeight(pixels), 720u);
  EXPECT_EQ(CVPixelBufferGetPixelFormatType(pixels), 0x42475241u);
  // 1280 pixels of 4 bytes each, with no padding at the end of the row.
  EXPECT_EQ(CVPixelBufferGetBytesPerRow(pixels), 5120u);
  EXPECT_NE(CVPixelBufferGetIOSurface(pixels), nullptr);
  EXPECT_TRUE(everyPixelIs(sample, 0x00, 0x00, 0x00, 0xFF));

  EXPECT_TRUE(
      CMFormatDescriptionEqual(CMSampleBufferGetFormatDescription(sample), source().formats()[0]->formatDescription()));
  const CMTime duration = CMSampleBufferGetDuration(sample);
  EXPECT_EQ(duration.value, 1);
  EXPECT_EQ(duration.timescale, 30);
  EXPECT_FALSE(CMTIME_IS_VALID(CMSampleBufferGetDecodeTimeStamp(sample)));
  const CMTime presentation = CMSampleBufferGetPresentationTimeStamp(sample);
  // The clock has not moved since the frame was made, so the two times must be equal and not just
  // close.
  EXPECT_EQ(CMTimeCompare(presentation, CMClockGetTime(CMClockGetHostTimeClock())), 0);
  EXPECT_EQ(received.hostTimeInNanoseconds, now());
  EXPECT_EQ(received.discontinuity, 0u);
}

TEST_F(ExtensionSourceStream, PooledBuffersAreRefilledBeforeReuse) {
  // Pools recycle without clearing: a buffer scribbled on must come back black.
  const auto reader = readerWithScribbledBuffer();
  // The helper only records its failures, so the test has to stop here itself if the buffer was
  // never spoiled.
  ASSERT_FALSE(HasFailure());
  // Earlier frames stay with the harness and keep their buffers in use, so several ticks give the
  // spoiled one a chance to come round.
  for (int tick = 0; tick < 3; ++tick) {
    advance(kTick);
    ASSERT_TRUE(harness->waitForReceived(reader, static_cast<size_t>(tick) + 1, kWait));
  }
  for (const auto& received : harness->received(reader)) {
    EXPECT_TRUE(everyPixelIs(received.sample, 0x00, 0x00, 0x00, 0xFF));
  }
}

// The address is used only to tell whether two samples share the same memory. It is taken under
// the lock but returned after the unlock, so callers must not read through it.
const void* baseAddressOf(CMSampleBufferRef sample) {
  CVPixelBufferRef pixels = CMSampleBufferGetImageBuffer(sample);
  CVPixelBufferLockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly);
  const void* base = CVPixelBufferGetBaseAddress(pixels);
  CVPixelBufferUnlockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly);
  return base;
}

TEST_F(ExtensionSourceStream, EveryTickFillsItsBufferWhateverItHeldBefore) {
  const auto reader = startReader();
  ASSERT_TRUE(harness->waitForReceived(reader, 1, kWait));
  // Warm: each buffer the pool hands out again was black when it went back.
  for (int tick = 0; tick < 3; ++tick) {
    // Clearing first lets go of the last frame, so its buffer can be handed out again for the next
    // tick.
    harness->clearReceived(reader);
    advance(kTick);
    ASSERT_TRUE(harness->waitForReceived(reader, 1, kWait));
  }
  const void* blackMemory = baseAddressOf(harness->received(reader).front().sample);
  // From here on only the next tick is counted.
  standin::resetCallCounts();
  harness->clearReceived(reader);
  advance(kTick);
  ASSERT_TRUE(harness->waitForReceived(reader, 1, kWait));
  // Exactly one fill, even though the memory was black already. Skipping it for a buffer believed
  // to be black would give zero.
  EXPECT_EQ(standin::callCount("memset_pattern16"), 1) << "a warm tick sent its buffer unfilled";

  // The black buffers go back to the recycler and their memory carries a
  // producer frame, which then goes back too.
  blackMemory = baseAddressOf(harness->received(reader).front().sample);
  // The harness must let go of the black frame, or its memory could not be given to the producer
  // frame below.
  harness->clearReceived(reader);
  {
    // The inner scope ends this frame's life before the next tick, so its memory is free again and
    // still holds 0x7F.
    const auto producerFrame = makeProducerFrame(0x7F);
    ASSERT_EQ(baseAddressOf(producerFrame.get()), blackMemory) << "the test needs the memory recycled";
  }
  advance(kTick);
  ASSERT_TRUE(harness->waitForReceived(reader, 1, kWait));
  // Without the same memory in use again, the pixel check that follows would prove nothing.
  ASSERT_EQ(baseAddressOf(harness->received(reader).front().sample), blackMemory);
  EXPECT_TRUE(everyPixelIs(harness->received(reader).front().sample, 0x00, 0x00, 0x00, 0xFF))
      << "a frame sent as black held the producer's pixels";
}

TEST_F(ExtensionSourceStream, ATickBuildsNoFrameWhileProducerFramesAreLive) {
  // The routing state would refuse such a frame too; the tick must not build it.
  const auto reader = startReader();
  ASSERT_TRUE(harness->waitForReceived(reader, 1, kWait));
  const auto producer = newProducer();
  const auto frame = makeProducerFrame(0x40);
  harness->queueSinkSample(producer, frame.get());
  startProducer(producer);
  ASSERT_TRUE(waitForSample(reader, frame.get()));
  // The sink's own work has to be over before the counters are reset, or its calls would be taken
  // for those of a tick.
  quiesceSink();
  standin::resetCallCounts();
  // Three ticks are about 100 ms, well inside the two-second window, so the frame stays live
  // throughout.
  for (int tick = 0; tick < 3; ++tick) {
    advance(kTick);
    drainSource();
  }
  // The three steps of building a black frame: taking a buffer, filling it and wrapping it in a
  // sample.
  for (const char* call : {"CVPixelBufferPoolCreatePixelBuffer", "memset_pattern16",
                           "CMSampleBufferCreateReadyWithImageBuffer"}) {
    EXPECT_EQ(standin::callCount(call), 0) << call << " while producer frames are live";
  }
  // Once they are not, the next tick builds one again.
  advance(recentSinkFrameWindow);
  drainSource();
  // The window comes on top of the three ticks already passed, so more than one tick may lie
  // beyond it; hence at least one and not exactly one.
  EXPECT_GE(standin::callCount("CVPixelBufferPoolCreatePixelBuffer"), 1);
}

TEST_F(ExtensionSourceStream, TickWithoutAPixelBufferIsSkipped) {
  // Armed before the reader starts, because the first tick fires at once, and for a single call,
  // so the second tick succeeds.
  standin::failCall("CVPixelBufferPoolCreatePixelBuffer", kCVReturnAllocationFailed, 1);
  const auto reader = startReader();
  drainSource();
  harness->settle();
  // The reader gets nothing for the failed tick, but the timer has to keep running for the next
  // one.
  EXPECT_EQ(harness->receivedCount(reader), 0u);
  advance(kTick);
  EXPECT_TRUE(harness->waitForReceived(reader, 1, kWait));  // the next tick tries again
}

TEST_F(ExtensionSourceStream, TickWhoseBufferCannotBeFilledSendsNothing) {
  // The pool hands out a buffer that held a producer frame; unfilled it must not go out.
  for (const bool lockFails : {true, false}) {
    SCOPED_TRACE(lockFails ? "lock fails" : "no base address");
    // Each round needs its own spoiled buffer, since a successful tick paints the memory black
    // again.
    const auto reader = readerWithScribbledBuffer();
    ASSERT_FALSE(HasFailure());
    if (lockFails) {
      standin::failCall("CVPixelBufferLockBaseAddress", kCVReturnInvalidArgument, 1);
    } else {
      // Here the lock succeeds but yields no address to write to, the second way in which the fill
      // can fail.
      standin::produceNothing("CVPixelBufferGetBaseAddress", 1);
    }
    advance(kTick);
    drainSource();
    harness->settle();
    EXPECT_EQ(harness->receivedCount(reader), 0u) << "an unfilled frame was sent";
    advance(kTick);
    ASSERT_TRUE(harness->waitForReceived(reader, 1, kWait)) << "the next tick tries again";
    // The fault was good for one call only and is used up, so this tick must have painted its
    // buffer.
    EXPECT_TRUE(everyPixelIs(harness->received(reader).front().sample, 0x00, 0x00, 0x00, 0xFF));
    ASSERT_TRUE(harness->stop(harness->sourceStream(), reader));
    harness->clearReceived(reader);
    // Drops a fault that was not used, so that it can't reach into the next round.
    standin::clearAllFaults();
  }
}

}  // namespace
}  // namespace kestro::testing
