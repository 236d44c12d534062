// The sink stream's sessions and its consume loop.
#include <gtest/gtest.h>

#include "CameraFixture.h"
#include "Frames.h"

namespace kestro::testing {
namespace {

using ExtensionSinkStream = CameraTest;
// The short pause, used while a producer was active not long ago. The idle test below also uses
// idleProducerPause, the longer one for a producer that stays silent.
constexpr uint64_t kPause = ZovaVavoRiveConsumeSchedule::idlePause;

TEST_F(ExtensionSinkStream, LoopFollowsTheClientsThatStream) {
  const auto reader = startReader();
  const auto a = newProducer("A");
  const auto b = newProducer("B");
  const auto fromA = makeProducerFrame(0x10);
  harness->queueSinkSample(a, fromA.get());
  startProducer(a);
  ASSERT_TRUE(waitForSample(reader, fromA.get()));

  // A later client is remembered; the loop stays with A while A streams.
  startProducer(b);
  // The last authorized client is B from here on, though the loop goes on asking A. The two are
  // tracked apart.
  EXPECT_EQ(sink().currentAuthorizedClient(), b);
  EXPECT_EQ(sink().currentStreamingClientCount(), 2);
  const auto fromB = makeProducerFrame(0x20);
  const auto againFromA = makeProducerFrame(0x30);
  // B's frame waits in its queue from here until A stops, which is what later shows that the loop
  // has moved.
  harness->queueSinkSample(b, fromB.get());
  harness->queueSinkSample(a, againFromA.get());
  // The loop must be in its pause before the clock steps over it, or the step would come too early
  // to end it.
  quiesceSink();
  advance(kPause);
  ASSERT_TRUE(waitForSample(reader, againFromA.get()));
  quiesceSink();
  EXPECT_EQ(harness->queuedSinkAnswers(b), 1u) << "nothing is consumed from B while A streams";

  // A stops: the loop moves to B, which still streams.
  ASSERT_TRUE(harness->stop(harness->sinkStream(), a));
  EXPECT_EQ(sink().currentStreamingClientCount(), 1);
  EXPECT_TRUE(sinkActivity().sinkRunning);
  // The loop may be in the middle of a pause when A stops, so one more pause has to pass before B
  // is asked.
  advance(kPause);
  EXPECT_TRUE(waitForSample(reader, fromB.get())) << "B's frames are never consumed";
  // The request after B's frame is still under way; the clock must not pass
  // before the loop has paused, or the pause would never end.
  quiesceSink();

  // A starts again and B stops: back to A.
  startProducer(a);
  // A is started before B stops, so the count goes from two to one and never reaches zero. The
  // session therefore goes on and the loop only changes the client it asks.
  ASSERT_TRUE(harness->stop(harness->sinkStream(), b));
  const auto thirdFromA = makeProducerFrame(0x40);
  // Queued after B has stopped, so the frame can reach the reader only if the loop has really
  // returned to A.
  harness->queueSinkSample(a, thirdFromA.get());
  advance(kPause);
  EXPECT_TRUE(waitForSample(reader, thirdFromA.get()));

  // This time no other client streams, so the session ends and its state is cleared.
  ASSERT_TRUE(harness->stop(harness->sinkStream(), a));
  EXPECT_EQ(sink().currentStreamingClientCount(), 0);
  EXPECT_EQ(sink().currentAuthorizedClient(), nullptr);
  EXPECT_FALSE(sinkActivity().sinkRunning);
  EXPECT_EQ(sinkActivity().lastSinkFrameNanoseconds, 0u);
}

TEST_F(ExtensionSinkStream, LoopAsksTheClientThatStartedNotTheLastAuthorized) {
  const auto reader = startReader();
  const auto a = newProducer("A");
  const auto b = newProducer("B");
  ASSERT_TRUE(harness->authorize(harness->sinkStream(), a));
  // Authorizing B last makes B the remembered client before anyone has started.
  ASSERT_TRUE(harness->authorize(harness->sinkStream(), b));
  const auto fromA = makeProducerFrame(0x10);
  harness->queueSinkSample(a, fromA.get());
  // Started directly, since startProducer would authorize A again and make it the last authorized
  // client, which would hide the difference this test is about.
  ASSERT_TRUE(harness->start(harness->sinkStream(), a));
  EXPECT_TRUE(waitForSample(reader, fromA.get()));
}

TEST_F(ExtensionSinkStream, OnlyOurApplicationMayStartTheSink) {
  // Bundle identifier and team identifier must both match; either one alone is not enough to open
  // the sink.
  const mac::ClientCodeIdentity ours{applicationBundleIdentifier, teamIdentifier};
  // The text serves both as the client's name and as the trace that tells which case failed.
  struct Case {
    const char* what;
    mac::ClientCodeIdentity identity;
  };
  // The cases differ from the application in one way each: no identity at all, a wrong identifier,
  // a wrong team and an empty team.
  const Case strangers[] = {
      {"unsigned", {}},
      {"another application", {"com.example.recorder", teamIdentifier}},
      {"our identifier, another team", {applicationBundleIdentifier, "OTHERTEAM1"}},
      {"our identifier, no team", {applicationBundleIdentifier, ""}},
  };
  const auto reader = startReader();
  for (const Case& c : strangers) {
    SCOPED_TRACE(c.what);
    const auto stranger = harness->newClient(c.what, c.identity);
    EXPECT_FALSE(harness->authorize(harness->sinkStream(), stranger));
    // A refusal must leave no trace, or a later start could begin a session for a client that was
    // turned down.
    EXPECT_EQ(sink().currentAuthorizedClient(), nullptr);
    EXPECT_FALSE(harness->start(harness->sinkStream(), stranger)) << "the platform starts no refused client";
  }
  // A stranger refused first does not take the sink from the application.
  const auto stranger = harness->newClient("stranger", {"com.example.recorder", "OTHERTEAM1"});
  EXPECT_FALSE(harness->authorize(harness->sinkStream(), stranger));
  const auto producer = harness->newClient("application", ours);
  const auto frame = makeProducerFrame(0x10);
  harness->queueSinkSample(producer, frame.get());
  startProducer(producer);
  EXPECT_TRUE(waitForSample(reader, frame.get()));
  // Asked again while the application streams, the stranger is refused once more and the
  // application stays the authorized client.
  EXPECT_FALSE(harness->authorize(harness->sinkStream(), stranger));
  EXPECT_EQ(sink().currentAuthorizedClient(), producer);
  // The source stream stays open to every video program.
  const auto program = harness->newClient("unsigned video program");
  // This client was created without any identity, the same as the unsigned case that the sink
  // refuses.
  EXPECT_TRUE(harness->authorize(harness->sourceStream(), program));
}

TEST_F(ExtensionSinkStream, StaleCompletionsAreAnnouncedButNotForwarded) {
  const auto reader = startReader();
  const auto producer = newProducer();
  // With requests held, the first session's request stays open across the stop and the restart,
  // until the test answers it by hand.
  harness->holdConsumeRequests(true);
  startProducer(producer);
  ASSERT_TRUE(harness->waitForHeldConsumeRequests(1, kWait));
  const uint64_t firstSession = sink().currentSessionID();

  // Stop and start again while the first session's request is outstanding.
  ASSERT_TRUE(harness->stop(harness->sinkStream(), producer));
  // Ending a session changes the number as well as beginning one, so an answer that arrives
  // between the two is already out of date.
  EXPECT_EQ(sink().currentSessionID(), firstSession + 1);
  startProducer(producer);
  EXPECT_EQ(sink().currentSessionID(), firstSession + 2);
  ASSERT_TRUE(harness->waitForHeldConsumeRequests(2, kWait));

  const auto stale = makeProducerFrame(0x10);
  // The held requests are answered oldest first: index 0 belongs to the first session now, and to
  // the second once this one is gone.
  harness->completeHeldConsumeRequest(0, stale.get(), nullptr);
  quiesceSink();
  ASSERT_EQ(harness->scheduledOutputs().size(), 1u) << "a stale buffer is still announced";
  EXPECT_EQ(harness->consumeRequestCount(), 2u) << "the stale loop ends";
  // Still zero although a buffer has been consumed, since only a frame of the current session
  // counts as live.
  EXPECT_EQ(sinkActivity().lastSinkFrameNanoseconds, 0u);
  EXPECT_FALSE(find(reader, stale.get()));

  const auto current = makeProducerFrame(0x20);
  harness->completeHeldConsumeRequest(0, current.get(), nullptr);
  ASSERT_TRUE(waitForSample(reader, current.get()));
  quiesceSink();
  EXPECT_EQ(harness->scheduledOutputs().size(), 2u);
  // Two requests from before plus the one that follows the current frame. It follows without
  // moving the clock, because a forwarded frame brings no pause.
  EXPECT_EQ(harness->consumeRequestCount(), 3u) << "the current loop asks again";
  harness->holdConsumeRequests(false);
}

TEST_F(ExtensionSinkStream, StopWithARequestOutstandingEndsTheLoop) {
  const auto reader = startReader();
  const auto producer = newProducer();
  harness->holdConsumeRequests(true);
  startProducer(producer);
  ASSERT_TRUE(harness->waitForHeldConsumeRequests(1, kWait));
  // The session is over while its request is still open; the loop learns of it only when the
  // answer comes.
  ASSERT_TRUE(harness->stop(harness->sinkStream(), producer));

  const auto late = makeProducerFrame(0x10);
  harness->completeHeldConsumeRequest(0, late.get(), nullptr);
  quiesceSink();
  EXPECT_EQ(harness->scheduledOutputs().size(), 1u);
  // The late answer is announced and then dropped. The count stays at one, so the loop has not
  // gone on after the stop.
  EXPECT_EQ(harness->consumeRequestCount(), 1u);
  EXPECT_EQ(sinkActivity().lastSinkFrameNanoseconds, 0u);
  EXPECT_FALSE(find(reader, late.get()));
  harness->holdConsumeRequests(false);
}

TEST_F(ExtensionSinkStream, AnErrorPausesTheLoopInsteadOfEndingIt) {
  for (const bool withBuffer : {true, false}) {
    SCOPED_TRACE(withBuffer ? "error with a buffer" : "error alone");
    const auto reader = startReader();
    const auto producer = newProducer();
    const auto frame = makeProducerFrame(0x10);
    // The counters run on from one round to the next, so each round measures from its own starting
    // values.
    const size_t outputsBefore = harness->scheduledOutputs().size();
    const uint64_t requestsBefore = harness->consumeRequestCount();
    // The error waits in the queue before the start and so answers the first request of the
    // session.
    harness->queueSinkError(producer, mac::NSError::errorWithDomain("test", 7), withBuffer ? frame.get() : nullptr);
    startProducer(producer);
    if (withBuffer) {
      ASSERT_TRUE(waitForSample(reader, frame.get())) << "the buffer that came with the error is forwarded";
    }
    quiesceSink();
    EXPECT_EQ(harness->scheduledOutputs().size(), outputsBefore + (withBuffer ? 1 : 0));
    EXPECT_EQ(harness->consumeRequestCount(), requestsBefore + 1) << "the next request waits for the pause";
    // One nanosecond short of the pause nothing may happen, and the next nanosecond must let the
    // request out. Together the two steps fix the length of the pause after an error to exactly
    // kPause.
    advance(kPause - 1);
    quiesceSink();
    EXPECT_EQ(harness->consumeRequestCount(), requestsBefore + 1);
    advance(1);
    quiesceSink();
    EXPECT_GT(harness->consumeRequestCount(), requestsBefore + 1) << "the loop asks again after the idle pause";

    // A request alone does not prove recovery; this frame shows that the loop still delivers after
    // the error.
    const auto later = makeProducerFrame(0x20);
    harness->queueSinkSample(producer, later.get());
    advance(kPause);
    EXPECT_TRUE(waitForSample(reader, later.get())) << "the camera keeps its frames after an error";
    // Ends the session and the reader so that the second round starts from zero clients.
    ASSERT_TRUE(harness->stop(harness->sinkStream(), producer));
    ASSERT_TRUE(harness->stop(harness->sourceStream(), reader));
  }
}

TEST_F(ExtensionSinkStream, StartWithoutAuthorizationCountsButBeginsNoSession) {
  const auto unauthorized = newProducer("unauthorized");
  // Goes past startProducer on purpose, as that would authorize the client before starting it.
  ASSERT_TRUE(harness->start(harness->sinkStream(), unauthorized));
  EXPECT_EQ(sink().currentStreamingClientCount(), 1);
  EXPECT_FALSE(sinkActivity().sinkRunning);

  const auto later = newProducer("later");
  startProducer(later);  // authorized, but a second start only counts
  // The client counts although no session runs. A session begins only on the first start, from
  // zero to one, and only for an authorized client.
  EXPECT_EQ(sink().currentStreamingClientCount(), 2);
  EXPECT_FALSE(sinkActivity().sinkRunning);
  quiesceSink();
  EXPECT_EQ(harness->consumeRequestCount(), 0u);

  ASSERT_TRUE(harness->stop(harness->sinkStream(), unauthorized));
  // Both stops are needed: with one client left, the next start would again be a second one and
  // begin nothing.
  ASSERT_TRUE(harness->stop(harness->sinkStream(), later));
  startProducer(later);
  EXPECT_TRUE(sinkActivity().sinkRunning);
  quiesceSink();
  EXPECT_GE(harness->consumeRequestCount(), 1u);
}

TEST_F(ExtensionSinkStream, IdleProducerCostsAboutThirtyRequestsASecond) {
  const auto reader = startReader();
  const auto producer = newProducer();
  startProducer(producer);
  uint64_t atOneSecond = 0;
  for (int millisecond = 0; millisecond < 2000; ++millisecond) {
    quiesceSink();
    ASSERT_FALSE(HasFailure());
    // Read before this step's advance, so exactly 1000 ms have passed since the start.
    if (millisecond == 1000) {
      atOneSecond = harness->consumeRequestCount();
    }
    advance(1'000'000);
  }
  quiesceSink();
  // In the first second the loop still uses the short pause, so the bound is in the hundreds.
  EXPECT_LE(atOneSecond, 320u) << "a tenth of a frame at most, in the first second";
  // After a second of silence the loop changes to the longer pause. About one request for each 33
  // ms makes some 30 a second, and the bound of 40 leaves room for the changeover.
  EXPECT_LE(harness->consumeRequestCount() - atOneSecond, 40u) << "idle for over a second";

  // A frame that arrives during a pause goes out within a frame period: at
  // the first step of this clock once the pause is over. Black has resumed by
  // now: a black tick may go out first, and the frame, stamped before it,
  // then goes out just after it, wrapped anew.
  constexpr uint64_t kStep = 1'000'000;
  // Rounds up, because the clock moves in whole steps: a pause of 33.3 ms, for example, would end
  // only on step 34.
  constexpr uint64_t kPauseInSteps = (ZovaVavoRiveConsumeSchedule::idleProducerPause + kStep - 1) / kStep;
  const uint64_t arrival = now();
  const auto frame = makeProducerFrame(0x10);
  harness->queueSinkSample(producer, frame.get());
  // Looks for the pixels and not the sample, since a frame wrapped anew is a different sample
  // around the same image buffer. The step count bounds the loop if the frame never arrives.
  for (uint64_t step = 0; step < kPauseInSteps && !findPixels(reader, frame.get()); ++step) {
    advance(kStep);
    quiesceSink();
  }
  ASSERT_TRUE(findPixels(reader, frame.get()));
  // The wait can't exceed the whole pause, even if the frame arrived right after a request had
  // come back empty.
  EXPECT_LE(findPixels(reader, frame.get())->hostTimeInNanoseconds - arrival, kPauseInSteps * kStep);
}

TEST_F(ExtensionSinkStream, PausedRequestIsDroppedWhenTheSessionEnds) {
  const auto producer = newProducer();
  startProducer(producer);
  // The stop has to hit a loop that is waiting in its pause, not one with a request still open,
  // which is a case of its own above.
  quiesceSink();
  const uint64_t requests = harness->consumeRequestCount();
  ASSERT_TRUE(harness->stop(harness->sinkStream(), producer));
  // Goes just past the time when the waiting request would have gone out.
  advance(kPause + 1);
  quiesceSink();
  EXPECT_EQ(harness->consumeRequestCount(), requests);
}

}  // namespace
}  // namespace kestro::testing
