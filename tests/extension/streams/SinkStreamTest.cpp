// The sink stream's sessions and its consume loop.
#include <gtest/gtest.h>

#include "CameraFixture.h"
#include "Frames.h"

namespace kestro::testing {
namespace {

using ExtensionSinkStream = CameraTest;
// The session's own pause, so one step of the clock by this amount ends exactly one pause.
constexpr uint64_t kPause = ZovaVavoRiveSinkSession::idleRequestPause;

// The client the loop asks and the client last authorized are two separate things: B replaces A as
// the second but not as the first.
TEST_F(ExtensionSinkStream, LoopStaysWithTheFirstClientWhileALaterOneIsOnlyRemembered) {
  const auto reader = startReader();
  const auto a = newProducer("A");
  const auto b = newProducer("B");
  const auto fromA = makeProducerFrame(0x10);
  harness->queueSinkSample(a, fromA.get());
  startProducer(a);
  ASSERT_TRUE(waitForSample(reader, fromA.get()));

  // Authorizes B and starts it, so the count rises to two while the running session stays as it
  // is.
  startProducer(b);
  EXPECT_EQ(sink().currentAuthorizedClient(), b);
  EXPECT_EQ(sink().currentStreamingClientCount(), 2);
  const auto fromB = makeProducerFrame(0x20);
  const auto againFromA = makeProducerFrame(0x30);
  // B's frame is queued before A's, so a loop that had moved over to B would find it at once.
  harness->queueSinkSample(b, fromB.get());
  harness->queueSinkSample(a, againFromA.get());
  // The loop must have entered its pause before the clock moves. A pause begun after the step
  // would wait for a time that nobody advances to.
  quiesceSink();
  advance(kPause);
  ASSERT_TRUE(waitForSample(reader, againFromA.get()));
  quiesceSink();
  EXPECT_EQ(harness->queuedSinkAnswers(b), 1u) << "nothing is consumed from B";

  // One client remains, so the session goes on and B stays remembered. Only the stop that brings
  // the count to zero clears the client, the running flag and the time of the last frame.
  ASSERT_TRUE(harness->stop(harness->sinkStream(), a));
  EXPECT_EQ(sink().currentStreamingClientCount(), 1);
  EXPECT_EQ(sink().currentAuthorizedClient(), b);
  EXPECT_TRUE(sinkActivity().sinkRunning);

  ASSERT_TRUE(harness->stop(harness->sinkStream(), b));
  EXPECT_EQ(sink().currentStreamingClientCount(), 0);
  EXPECT_EQ(sink().currentAuthorizedClient(), nullptr);
  EXPECT_FALSE(sinkActivity().sinkRunning);
  EXPECT_EQ(sinkActivity().lastSinkFrameNanoseconds, 0u);
}

TEST_F(ExtensionSinkStream, StaleCompletionsAreAnnouncedButNotForwarded) {
  const auto reader = startReader();
  const auto producer = newProducer();
  // Held requests let the test choose when each one is answered, here only after its session has
  // ended.
  harness->holdConsumeRequests(true);
  startProducer(producer);
  ASSERT_TRUE(harness->waitForHeldConsumeRequests(1, kWait));
  const uint64_t firstSession = sink().currentSessionID();

  // Stop and start again while the first session's request is outstanding.
  ASSERT_TRUE(harness->stop(harness->sinkStream(), producer));
  // A stop and a start each raise the number by one: n for the first session, n + 1 after the stop
  // and n + 2 for the second. A completion that carries n therefore can't pass for a current one.
  EXPECT_EQ(sink().currentSessionID(), firstSession + 1);
  startProducer(producer);
  EXPECT_EQ(sink().currentSessionID(), firstSession + 2);
  ASSERT_TRUE(harness->waitForHeldConsumeRequests(2, kWait));

  const auto stale = makeProducerFrame(0x10);
  // Index 0 is the oldest held request, the one from the first session. Answering it takes it off
  // the list, so the second session's request is at index 0 further down.
  harness->completeHeldConsumeRequest(0, stale.get(), nullptr);
  quiesceSink();
  ASSERT_EQ(harness->scheduledOutputs().size(), 1u) << "a stale buffer is still announced";
  // One request for each session. A third at this point would mean two loops running side by side.
  EXPECT_EQ(harness->consumeRequestCount(), 2u) << "the stale loop ends";
  // A stale frame must not count as live, or it would hold back black for a session that has sent
  // nothing.
  EXPECT_EQ(sinkActivity().lastSinkFrameNanoseconds, 0u);
  EXPECT_FALSE(find(reader, stale.get()));

  const auto current = makeProducerFrame(0x20);
  harness->completeHeldConsumeRequest(0, current.get(), nullptr);
  ASSERT_TRUE(waitForSample(reader, current.get()));
  quiesceSink();
  EXPECT_EQ(harness->scheduledOutputs().size(), 2u);
  EXPECT_EQ(harness->consumeRequestCount(), 3u) << "the current loop asks again";
  harness->holdConsumeRequests(false);
}

TEST_F(ExtensionSinkStream, StopWithARequestOutstandingEndsTheLoop) {
  const auto reader = startReader();
  const auto producer = newProducer();
  harness->holdConsumeRequests(true);
  startProducer(producer);
  ASSERT_TRUE(harness->waitForHeldConsumeRequests(1, kWait));
  // No second session follows here, so the late answer meets a sink that isn't running at all.
  ASSERT_TRUE(harness->stop(harness->sinkStream(), producer));

  const auto late = makeProducerFrame(0x10);
  harness->completeHeldConsumeRequest(0, late.get(), nullptr);
  quiesceSink();
  // The buffer was consumed, so it is announced even after the stop, but it reaches no reader and
  // leads to no new request.
  EXPECT_EQ(harness->scheduledOutputs().size(), 1u);
  EXPECT_EQ(harness->consumeRequestCount(), 1u);
  EXPECT_EQ(sinkActivity().lastSinkFrameNanoseconds, 0u);
  EXPECT_FALSE(find(reader, late.get()));
  harness->holdConsumeRequests(false);
}

TEST_F(ExtensionSinkStream, AnErrorEndsTheLoopAfterForwardingItsBuffer) {
  for (const bool withBuffer : {true, false}) {
    SCOPED_TRACE(withBuffer ? "error with a buffer" : "error alone");
    const auto reader = startReader();
    const auto producer = newProducer();
    const auto frame = makeProducerFrame(0x10);
    // Both rounds share one harness whose counters keep rising, so each round compares with the
    // values from before its own start.
    const size_t outputsBefore = harness->scheduledOutputs().size();
    const uint64_t requestsBefore = harness->consumeRequestCount();
    // Queued before the start, so the very first request of the session is answered with the
    // error.
    harness->queueSinkError(producer, mac::NSError::errorWithDomain("test", 7), withBuffer ? frame.get() : nullptr);
    startProducer(producer);
    if (withBuffer) {
      ASSERT_TRUE(waitForSample(reader, frame.get()));
    }
    quiesceSink();
    // Ten pauses are ample for a merely waiting request to go out, so an unchanged count means the
    // loop has ended.
    advance(10 * kPause);
    quiesceSink();
    EXPECT_EQ(harness->scheduledOutputs().size(), outputsBefore + (withBuffer ? 1 : 0));
    EXPECT_EQ(harness->consumeRequestCount(), requestsBefore + 1) << "no request after an error";
    EXPECT_TRUE(sinkActivity().sinkRunning) << "black resumes only when the window has passed";
    // Both streams go back to zero clients so that the second round begins with a new session and
    // a new reader.
    ASSERT_TRUE(harness->stop(harness->sinkStream(), producer));
    ASSERT_TRUE(harness->stop(harness->sourceStream(), reader));
  }
}

TEST_F(ExtensionSinkStream, StartWithoutAuthorizationCountsButBeginsNoSession) {
  const auto unauthorized = newProducer("unauthorized");
  // Calls start directly, because startProducer would authorize the client first.
  ASSERT_TRUE(harness->start(harness->sinkStream(), unauthorized));
  EXPECT_EQ(sink().currentStreamingClientCount(), 1);
  EXPECT_FALSE(sinkActivity().sinkRunning);

  const auto later = newProducer("later");
  startProducer(later);  // authorized, but a second start only counts
  // A session begins only when the count goes from zero to one with an authorized client. This
  // start goes from one to two, so the authorization comes too late.
  EXPECT_EQ(sink().currentStreamingClientCount(), 2);
  EXPECT_FALSE(sinkActivity().sinkRunning);
  quiesceSink();
  EXPECT_EQ(harness->consumeRequestCount(), 0u);

  ASSERT_TRUE(harness->stop(harness->sinkStream(), unauthorized));
  ASSERT_TRUE(harness->stop(harness->sinkStream(), later));
  // The count is back at zero and the client is authorized, so the same call that only counted
  // before now begins a session.
  startProducer(later);
  EXPECT_TRUE(sinkActivity().sinkRunning);
  quiesceSink();
  EXPECT_GE(harness->consumeRequestCount(), 1u);
}

TEST_F(ExtensionSinkStream, IdleProducerIsAskedAboutThreeHundredTimesASecond) {
  const auto reader = startReader();
  const auto producer = newProducer();
  startProducer(producer);
  for (int millisecond = 0; millisecond < 1000; ++millisecond) {
    // Each step waits for the loop to settle into its pause, so no step of the clock is lost to a
    // request still under way.
    quiesceSink();
    // Leaves at the first failure instead of running into the same one up to a thousand times.
    ASSERT_FALSE(HasFailure());
    advance(1'000'000);
  }
  quiesceSink();
  const uint64_t requests = harness->consumeRequestCount();
  // Three hundred a second is a pause of about 3.33 ms. With steps of 1 ms such a pause ends on
  // the fourth step, which gives about 250 requests, between the two bounds.
  EXPECT_LE(requests, 301u);
  EXPECT_GE(requests, 200u);

  // A frame that arrives during a pause goes out when the pause ends.
  const uint64_t arrival = now();
  const auto frame = makeProducerFrame(0x10);
  harness->queueSinkSample(producer, frame.get());
  // Slightly more than one pause, so whatever is left of the current one ends within this single
  // step.
  advance(3'400'000);
  ASSERT_TRUE(waitForSample(reader, frame.get()));
  EXPECT_LE(find(reader, frame.get())->hostTimeInNanoseconds - arrival, 3'400'000u);
}

TEST_F(ExtensionSinkStream, PausedRequestIsDroppedWhenTheSessionEnds) {
  const auto producer = newProducer();
  startProducer(producer);
  // Makes sure the loop is waiting in its pause, with the next request pending, when the stop
  // arrives.
  quiesceSink();
  const uint64_t requests = harness->consumeRequestCount();
  ASSERT_TRUE(harness->stop(harness->sinkStream(), producer));
  // One nanosecond past the pause, when the pending request would be due if the stop had not
  // dropped it.
  advance(kPause + 1);
  quiesceSink();
  EXPECT_EQ(harness->consumeRequestCount(), requests);
}

}  // namespace
}  // namespace kestro::testing
