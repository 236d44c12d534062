// Producer frames against black frames on the way to the video program.
#include <gtest/gtest.h>

#include "CameraFixture.h"
#include "Frames.h"
#include "decisions/RecentSinkFrame.h"
#include "decisions/SampleTiming.h"

namespace kestro::testing {
namespace {

// Adds one helper to CameraTest for the tests that place producer frames just before or after the
// black frame: they need its exact presentation time, in nanoseconds, as the point to count from.
class ExtensionRouting : public CameraTest {
 protected:
  // The presentation time of the first (black) frame `reader` gets.
  std::optional<uint64_t> firstFrameTime(const Client& reader) {
    // A timeout comes back as an empty optional because a gtest ASSERT can't leave a function that
    // returns a value. Callers assert on the result before they dereference it.
    if (!harness->waitForReceived(reader, 1, kWait)) {
      return std::nullopt;
    }
    return presentationNanoseconds(harness->received(reader).front().sample);
  }
};
// Taken from the decisions header rather than written out again, so the boundary steps below
// follow a change of the window.
constexpr uint64_t kWindow = recentSinkFrameWindow;

TEST_F(ExtensionRouting, ProducerFramesReachTheReaderAsTheSameObjectsUnchanged) {
  const auto reader = startReader();
  // Waiting for the black frame first means a time has already been sent, so both producer frames
  // are checked against it and not against an empty state.
  ASSERT_TRUE(harness->waitForReceived(reader, 1, kWait));
  const auto producer = newProducer();
  const auto stamp = static_cast<int64_t>(now());
  // The two stamps lie about 123 ms and 457 ms ahead of the clock, after the black frame and in
  // rising order, so neither needs a new time. Their uneven digits would show any rounding in the
  // comparison below.
  const auto first = makeProducerFrame(0x40, stamp + 123'456'789);
  const auto second = makeProducerFrame(0x80, stamp + 456'789'012);
  harness->queueSinkSample(producer, first.get());
  harness->queueSinkSample(producer, second.get());
  startProducer(producer);

  // Both without moving the clock: after a forwarded frame the next request goes out at once.
  ASSERT_TRUE(waitForSample(reader, first.get()));
  ASSERT_TRUE(waitForSample(reader, second.get()));
  const auto received = *find(reader, second.get());
  // The clock has not moved since the start, so the host time can be compared exactly instead of
  // within a tolerance.
  EXPECT_EQ(received.hostTimeInNanoseconds, now());
  EXPECT_EQ(sinkActivity().lastSinkFrameNanoseconds, now());
  EXPECT_EQ(CMSampleBufferGetPresentationTimeStamp(received.sample).value, stamp + 456'789'012);
  EXPECT_TRUE(everyPixelIs(first.get(), 0x40, 0x40, 0x40, 0x40));
  EXPECT_TRUE(everyPixelIs(second.get(), 0x80, 0x80, 0x80, 0x80));

  // The reader may hold the frame before the sink has finished with it, so the sink must go quiet
  // before its announced outputs are counted.
  quiesceSink();
  const auto outputs = harness->scheduledOutputs();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_LT(outputs[0].sequenceNumber, outputs[1].sequenceNumber);
  EXPECT_GE(outputs[1].hostTimeInNanoseconds, received.hostTimeInNanoseconds);
}

TEST_F(ExtensionRouting, AFramePresentedBeforeTheLastOneSentGoesOutJustAfterIt) {
  // A producer frame pushed just before a black tick arrives after it.
  const auto reader = startReader();
  const auto black = firstFrameTime(reader);
  ASSERT_TRUE(black) << "the reader's first frame";
  const auto producer = newProducer();
  // With the black frame at t, this one is stamped t - 1 ms and the next t + 1 ms. The first is
  // moved to t + 1 ns, which still leaves the second in order, so only one of them is wrapped
  // anew.
  const auto older = makeProducerFrame(0x40, static_cast<int64_t>(*black) - 1'000'000);
  const auto newer = makeProducerFrame(0x80, static_cast<int64_t>(*black) + 1'000'000);
  harness->queueSinkSample(producer, older.get());
  harness->queueSinkSample(producer, newer.get());
  startProducer(producer);
  ASSERT_TRUE(waitForSample(reader, newer.get())) << "a frame in order goes out as it is";
  const auto received = harness->received(reader);
  // Black, the moved frame and the frame in order. The clock stands still, so no further black
  // tick can slip in and shift the indexes used below.
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(presentationNanoseconds(received[1].sample), *black + 1);
  EXPECT_EQ(CMSampleBufferGetImageBuffer(received[1].sample), CMSampleBufferGetImageBuffer(older.get()))
      << "the same pixels, not a copy";
  EXPECT_EQ(CMSampleBufferGetDuration(received[1].sample).timescale, cameraFormat.frameDurationTimescale());
}

TEST_F(ExtensionRouting, AFrameFarBeforeTheLastOneKeepsItsTimeAndMarksTheJump) {
  // One producer frame stamped 10 s ahead of the clock must not drag the next ones behind it.
  const auto reader = startReader();
  ASSERT_TRUE(harness->waitForReceived(reader, 1, kWait));
  const auto producer = newProducer();
  const int64_t stamp = static_cast<int64_t>(now());
  // The stamps are now + 10 s, now + 1 ms and now + 34 ms. If a step back of this size were mended
  // like a small one, the second frame would go out at 10 s + 1 ns and the third right behind it,
  // and the stream would stay 10 s in the future.
  const auto ahead = makeProducerFrame(0x40, stamp + 10'000'000'000);
  const auto onTime = makeProducerFrame(0x80, stamp + 1'000'000);
  const auto next = makeProducerFrame(0xC0, stamp + 34'000'000);
  for (const auto& frame : {ahead.get(), onTime.get(), next.get()}) {
    harness->queueSinkSample(producer, frame);
  }
  startProducer(producer);
  ASSERT_TRUE(waitForSample(reader, next.get()));
  const auto received = harness->received(reader);
  ASSERT_EQ(received.size(), 4u);
  // Jumping 10 s forward is not marked; only the step back that follows it is.
  EXPECT_EQ(received[1].discontinuity, mac::CMIOExtensionStreamDiscontinuityFlagNone);
  EXPECT_EQ(received[2].sample, onTime.get()) << "sent as it is, with its own time";
  EXPECT_EQ(received[2].discontinuity, mac::CMIOExtensionStreamDiscontinuityFlagTime);
  // The last time sent is now that of the frame before, so 34 ms after 1 ms is plain forward order
  // and the mark appears just once.
  EXPECT_EQ(received[3].discontinuity, mac::CMIOExtensionStreamDiscontinuityFlagNone);
  // Tells this case from a failed rewrap, which also sends a frame with its own time and the same
  // mark but raises this counter.
  EXPECT_EQ(routing().failedRetimes(), 0u);
}

TEST_F(ExtensionRouting, ANewRunOfTheSourceStreamForgetsTheLastTimeSent) {
  const auto first = startReader();
  ASSERT_TRUE(harness->waitForReceived(first, 1, kWait));
  const auto producer = newProducer();
  // Leaves a last sent time 10 s in the future, which any black frame of the next run would fall
  // behind.
  const auto ahead = makeProducerFrame(0x40, static_cast<int64_t>(now()) + 10'000'000'000);
  harness->queueSinkSample(producer, ahead.get());
  startProducer(producer);
  ASSERT_TRUE(waitForSample(first, ahead.get()));
  // The sink has to stop as well: while its frame counted as live, black would be held back and
  // the second reader would get nothing to check. Stopping the only reader then ends the run of
  // the source stream.
  ASSERT_TRUE(harness->stop(harness->sinkStream(), producer));
  ASSERT_TRUE(harness->stop(harness->sourceStream(), first));

  const auto second = startReader("another video program");
  ASSERT_TRUE(harness->waitForReceived(second, 1, kWait));
  const auto black = harness->received(second).front();
  // Had the old time survived, this frame would lie about 10 s before it and carry the time flag.
  EXPECT_EQ(black.discontinuity, mac::CMIOExtensionStreamDiscontinuityFlagNone);
  EXPECT_LT(presentationNanoseconds(black.sample), presentationNanoseconds(ahead.get()));
}

TEST_F(ExtensionRouting, AFrameThatCannotBeWrappedAnewIsCountedAndStillSent) {
  const auto reader = startReader();
  const auto black = firstFrameTime(reader);
  ASSERT_TRUE(black) << "the reader's first frame";
  const auto producer = newProducer();
  // One millisecond before the black frame is a small step back, which calls for a new wrapper
  // with a later time.
  const auto older = makeProducerFrame(0x40, static_cast<int64_t>(*black) - 1'000'000);
  // The frame is made and queued before the fault is armed, so the single failure is left for the
  // rewrap.
  harness->queueSinkSample(producer, older.get());
  // The clock stands still, so no tick makes a sample meanwhile.
  standin::failCall("CMSampleBufferCreateReadyWithImageBuffer", -12731, 1);
  startProducer(producer);
  ASSERT_TRUE(waitForSample(reader, older.get()));
  // Sent with its original stamp, the frame really does step back in time, so the reader is told
  // through the flag.
  EXPECT_EQ(find(reader, older.get())->discontinuity, mac::CMIOExtensionStreamDiscontinuityFlagTime);
  EXPECT_EQ(routing().failedRetimes(), 1u);
}

TEST_F(ExtensionRouting, BlackPausesWhileProducerFramesAreLiveAndResumesAfterTwoSeconds) {
  const auto reader = startReader();
  ASSERT_TRUE(harness->waitForReceived(reader, 1, kWait));
  const auto producer = newProducer();
  const auto frame = makeProducerFrame(0x40);
  harness->queueSinkSample(producer, frame.get());
  startProducer(producer);
  ASSERT_TRUE(waitForSample(reader, frame.get()));
  // The window is counted from the time the sink recorded, so the edge cases below are built on
  // that value.
  const uint64_t lastFrame = sinkActivity().lastSinkFrameNanoseconds;
  harness->clearReceived(reader);

  advance(kTick);
  // The tick has to have run, and any delivery has to have settled, before a count of zero means
  // that black was held back.
  drainSource();
  standin::clock::set(lastFrame + kWindow);  // exactly 2 s old still counts as live
  drainSource();
  harness->settle();
  EXPECT_EQ(harness->receivedCount(reader), 0u);

  advance(kTick);
  ASSERT_TRUE(harness->waitForReceived(reader, 1, kWait));
  const auto black = harness->received(reader).front();
  // The black frame's time must lie after the frame's time + 2 s, but no more than one tick of 33
  // ms after it.
  EXPECT_GT(black.hostTimeInNanoseconds, lastFrame + kWindow);
  EXPECT_LE(black.hostTimeInNanoseconds - kTick, lastFrame + kWindow) << "the first tick past the window";
  EXPECT_TRUE(everyPixelIs(black.sample, 0x00, 0x00, 0x00, 0xFF));
}

TEST_F(ExtensionRouting, BlackResumesOnTheNextTickOnceTheSinkStops) {
  const auto reader = startReader();
  const auto producer = newProducer();
  const auto frame = makeProducerFrame(0x40);
  harness->queueSinkSample(producer, frame.get());
  startProducer(producer);
  ASSERT_TRUE(waitForSample(reader, frame.get()));
  harness->clearReceived(reader);
  advance(kTick);
  drainSource();
  harness->settle();
  // Shows that black really is held back while the sink runs, so the frame after the stop is owed
  // to the stop alone.
  EXPECT_EQ(harness->receivedCount(reader), 0u);

  ASSERT_TRUE(harness->stop(harness->sinkStream(), producer));
  EXPECT_FALSE(sinkActivity().sinkRunning);
  // Zero stands for no recent frame. Without this reset, black would stay away for the rest of the
  // two seconds.
  EXPECT_EQ(sinkActivity().lastSinkFrameNanoseconds, 0u);
  advance(kTick);
  EXPECT_TRUE(harness->waitForReceived(reader, 1, kWait));
}

TEST_F(ExtensionRouting, FramesWithoutReadersStillHoldBackBlackForANewReader) {
  const auto producer = newProducer();
  const auto frame = makeProducerFrame(0x40);
  harness->queueSinkSample(producer, frame.get());
  startProducer(producer);
  quiesceSink();
  // The frame is consumed and announced although nobody reads the source stream, and its time is
  // recorded all the same.
  ASSERT_EQ(harness->scheduledOutputs().size(), 1u);
  EXPECT_EQ(sinkActivity().lastSinkFrameNanoseconds, now());

  const auto reader = startReader();
  drainSource();
  harness->settle();
  EXPECT_EQ(harness->receivedCount(reader), 0u) << "the first tick is held back while the frame is live";
  // Ticks walk the 33 ms grid: the first black one is the first more than 2 s after the frame.
  const uint64_t lastFrame = sinkActivity().lastSinkFrameNanoseconds;
  // One tick more than the window guarantees that at least one tick falls past it, wherever the
  // frame lies between two ticks.
  advance(kWindow + kTick);
  ASSERT_TRUE(harness->waitForReceived(reader, 1, kWait));
  const uint64_t firstBlack = harness->received(reader).front().hostTimeInNanoseconds;
  EXPECT_GT(firstBlack, lastFrame + kWindow);
  // The tick before this one was still inside the window, so no earlier tick could have sent
  // black.
  EXPECT_LE(firstBlack - kTick, lastFrame + kWindow);
}

}  // namespace
}  // namespace kestro::testing
