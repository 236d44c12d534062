// Consume requests on the sink stream: what each one completes with, that it
// completes once and later on a framework thread, and the held mode.
#include <StandIn/FrameworkControl.h>

#include <thread>

#include "framework/StreamCore.h"
#include "FrameworkTestSupport.h"

namespace fwtest {
namespace {

using standin::kFrameworkErrorDomain;

// The code tells one scripted error from another, and the domain tells them from the framework's
// own errors.
std::shared_ptr<mac::NSError> testError(long code) {
  return mac::NSError::errorWithDomain("test.consume", code, {{mac::NSLocalizedDescriptionKey, "scripted"}});
}

// Clients A and B streaming from the sink stream, its consume requests held.
std::pair<std::shared_ptr<mac::CMIOExtensionClient>, std::shared_ptr<mac::CMIOExtensionClient>> startHeldPair(
    standin::ExtensionHarness& harness) {
  auto a = harness.newClient("A");
  auto b = harness.newClient("B");
  // A fatal assertion needs a function returning void, so these only record a failure, and callers
  // check HasFailure before they go on.
  EXPECT_TRUE(harness.start(harness.sinkStream(), a));
  EXPECT_TRUE(harness.start(harness.sinkStream(), b));
  // Switched on after both starts, so requests made from here on wait for the test.
  harness.holdConsumeRequests(true);
  return {a, b};
}

// What the test arranges before its single request. The first four leave the client streaming on
// the sink and vary what is queued; the last three make the request itself invalid, through a
// stopped client, one that was not started, or the wrong stream.
enum class Setup { Nothing, Sample, ErrorOnly, ErrorWithSample, Stopped, NeverStarted, SourceStream };
struct AnswerCase {
  const char* name;
  Setup setup;
  // Independent of the error, since one answer can carry both a sample and an error.
  bool expectSample;
  const char* expectDomain;  // null: no error
};

// Joins the shared harness fixture with a table row, so every row gets a fresh harness.
class FrameworkConsumeAnswerTest : public FrameworkTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(FrameworkConsumeAnswerTest, CompletesOnceLaterWithTheAnswer) {
  const AnswerCase& answer = GetParam();
  auto producer = harness->newClient("producer");
  // Only the SourceStream row asks a stream that does not serve consume requests, and its client
  // is started there so that the stream is the one thing wrong.
  auto stream = answer.setup == Setup::SourceStream ? harness->sourceStream() : harness->sinkStream();
  auto sample = Sample::make();
  if (answer.setup != Setup::NeverStarted) {
    ASSERT_TRUE(harness->start(stream, producer));
  }
  switch (answer.setup) {
    case Setup::Sample:
      harness->queueSinkSample(producer, sample.get());
      break;
    case Setup::ErrorOnly:
      harness->queueSinkError(producer, testError(5));
      break;
    case Setup::ErrorWithSample:
      harness->queueSinkError(producer, testError(5), sample.get());
      break;
    case Setup::Stopped:
      harness->queueSinkSample(producer, sample.get());  // waiting, but the client has stopped
      ASSERT_TRUE(harness->stop(stream, producer));
      break;
    // The remaining setups queue nothing; they differ only in the stream and in whether the client
    // was started.
    default:
      break;
  }

  ConsumeProbe probe;
  probe.request(stream, producer);
  ASSERT_TRUE(probe.waitFor(1));
  // A second completion would come after the first, so everything pending has to finish before the
  // count is checked.
  harness->settle();
  auto completions = probe.completions();
  ASSERT_EQ(completions.size(), 1u) << "exactly once";
  const Completion& completion = completions[0];
  EXPECT_FALSE(completion.insideFrameworkCall);
  // The handler has to run on another thread than the one that asked, even when the answer was
  // already waiting.
  EXPECT_FALSE(completion.onCallingThread);
  EXPECT_EQ(completion.sample, answer.expectSample ? sample.get() : nullptr);
  // Zero is the number of a completion without a sample, so delivered samples have to be numbered
  // from above zero.
  EXPECT_EQ(completion.sequenceNumber > 0, answer.expectSample);
  if (answer.expectDomain == nullptr) {
    EXPECT_EQ(completion.error, nullptr);
  } else {
    ASSERT_NE(completion.error, nullptr);
    EXPECT_EQ(completion.error->domain(), answer.expectDomain);
    EXPECT_FALSE(completion.error->localizedDescription().empty());
  }
  // Refused requests are counted too: each row makes one, whatever its answer.
  EXPECT_EQ(harness->consumeRequestCount(), 1u);
}

// The stopped row queues a sample and still expects none, since the client's state is checked
// before its queue. The framework's domain marks its own refusals, while "test.consume" marks an
// error that was queued by the test and passed through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Answers, FrameworkConsumeAnswerTest,
    ::testing::Values(AnswerCase{"NothingWaiting", Setup::Nothing, false, nullptr},
                      AnswerCase{"SampleWaiting", Setup::Sample, true, nullptr},
                      AnswerCase{"ErrorWaiting", Setup::ErrorOnly, false, "test.consume"},
                      AnswerCase{"ErrorWithSample", Setup::ErrorWithSample, true, "test.consume"},
                      AnswerCase{"ClientStopped", Setup::Stopped, false, kFrameworkErrorDomain},
                      AnswerCase{"ClientNeverStarted", Setup::NeverStarted, false, kFrameworkErrorDomain},
                      AnswerCase{"SourceStream", Setup::SourceStream, false, kFrameworkErrorDomain}),
    CaseName{});

TEST_F(FrameworkTest, EmptyRequestsCanBeAnsweredWithAnError) {
  auto producer = harness->newClient("producer");
  ASSERT_TRUE(harness->start(harness->sinkStream(), producer));
  auto sample = Sample::make();
  harness->queueSinkSample(producer, sample.get());
  standin::framework::answerEmptyConsumeWithError(true);
  ConsumeProbe probe;
  probe.request(harness->sinkStream(), producer);  // a sample waits: it comes as ever
  probe.request(harness->sinkStream(), producer);  // nothing waits: an error instead of nothing
  // The result is kept instead of asserted here, because a failed assertion would leave the
  // function before the setting is switched off, and it would then affect later tests.
  const bool answered = probe.waitFor(2);
  standin::framework::answerEmptyConsumeWithError(false);
  ASSERT_TRUE(answered);
  harness->settle();
  auto completions = probe.completions();
  ASSERT_EQ(completions.size(), 2u);
  // The requests went out one after the other, so the first completion belongs to the waiting
  // sample and the second to the empty queue.
  EXPECT_EQ(completions[0].sample, sample.get());
  EXPECT_EQ(completions[0].error, nullptr);
  EXPECT_EQ(completions[1].sample, nullptr);
  ASSERT_NE(completions[1].error, nullptr);
  EXPECT_EQ(completions[1].error->domain(), kFrameworkErrorDomain);
}

TEST_F(FrameworkTest, QueuedAnswersComeInOrderWithFreshIncreasingSequenceNumbers) {
  auto producer = harness->newClient("producer");
  auto other = harness->newClient("other");
  const auto& sink = harness->sinkStream();
  ASSERT_TRUE(harness->start(sink, producer));
  ASSERT_TRUE(harness->start(sink, other));
  std::vector<Sample> samples;
  for (int i = 0; i < 3; ++i) {
    samples.push_back(Sample::make(i));
    harness->queueSinkSample(producer, samples.back().get());
  }
  // Queued behind the three samples without an error object, to see what the consumer gets in its
  // place.
  harness->queueSinkError(producer, nullptr);
  harness->queueSinkSample(other, samples[0].get());
  // Three samples and one error make four; the other client's sample is not among them.
  EXPECT_EQ(harness->queuedSinkAnswers(producer), 4u);

  ConsumeProbe probe;
  // Waiting for each completion before the next request ties completion i to request i. The fifth
  // request finds the queue empty.
  for (int i = 0; i < 5; ++i) {
    probe.request(sink, producer);
    ASSERT_TRUE(probe.waitFor(static_cast<size_t>(i) + 1));
  }
  auto completions = probe.completions();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(completions[i].sample, samples[i].get());
    EXPECT_EQ(completions[i].error, nullptr);
    // The flag is true for the third sample as well, when only the queued error is left behind it,
    // and false for the error, which is the last answer.
    EXPECT_EQ(completions[i].moreSampleBuffers, true);
    // Numbers must grow from one sample to the next; gaps between them are allowed.
    if (i > 0) {
      EXPECT_GT(completions[i].sequenceNumber, completions[i - 1].sequenceNumber);
    }
  }
  ASSERT_NE(completions[3].error, nullptr) << "an error queued without one gets a default";
  EXPECT_EQ(completions[3].error->domain(), kFrameworkErrorDomain);
  EXPECT_FALSE(completions[3].moreSampleBuffers);
  EXPECT_EQ(completions[4].sample, nullptr) << "nothing left: answered with nothing";
  EXPECT_EQ(completions[4].error, nullptr);
  EXPECT_EQ(harness->queuedSinkAnswers(producer), 0u);
  EXPECT_EQ(harness->queuedSinkAnswers(other), 1u) << "answers belong to their client";
}

TEST_F(FrameworkTest, TheSampleIsBorrowedAndTheHarnessDropsItsReferenceAfterTheHandler) {
  auto producer = harness->newClient("producer");
  const auto& sink = harness->sinkStream();
  ASSERT_TRUE(harness->start(sink, producer));
  auto sample = Sample::make();
  harness->queueSinkSample(producer, sample.get());
  EXPECT_EQ(CFGetRetainCount(sample.get()), 2) << "the harness keeps a queued sample";

  // Atomic because the handler writes them on a framework thread. They are captured by reference,
  // so the handler has to finish before the test returns.
  std::atomic<CFIndex> countInHandler{0};
  std::atomic<bool> done{false};
  sink->consumeSampleBufferFromClient(
      producer, [&](CMSampleBufferRef borrowed, uint64_t, uint32_t, bool, std::shared_ptr<mac::NSError>) {
        // Read while the handler is running, since the harness gives up its reference afterwards
        // and the count then falls from 2 to 1.
        countInHandler = CFGetRetainCount(borrowed);
        done = true;
      });
  harness->settle();
  ASSERT_TRUE(done);
  EXPECT_EQ(countInHandler, 2) << "the test's reference and the framework's";
  EXPECT_EQ(CFGetRetainCount(sample.get()), 1) << "a consumer that did not retain it holds nothing";
}

TEST_F(FrameworkTest, HeldRequestsWaitAndCompleteInAnyOrder) {
  const auto [a, b] = startHeldPair(*harness);
  ASSERT_FALSE(HasFailure());
  const auto& sink = harness->sinkStream();
  auto sample = Sample::make();

  // One probe for each request, so a completion delivered to the wrong handler would show up in
  // the counts.
  ConsumeProbe stale;
  ConsumeProbe fresh;
  ConsumeProbe afterStop;
  stale.request(sink, a);
  ASSERT_TRUE(harness->stop(sink, a)) << "a request made while streaming stays held after the stop";
  fresh.request(sink, b);
  // This client has already stopped, yet its request is held like the others instead of being
  // refused at once.
  afterStop.request(sink, a);
  ASSERT_TRUE(harness->waitForHeldConsumeRequests(3, kWait));
  harness->settle();
  EXPECT_EQ(stale.count() + fresh.count() + afterStop.count(), 0u) << "the test decides every answer";
  // Held requests are numbered in the order they were made, and asking for a client past the end
  // gives null.
  EXPECT_EQ(harness->heldConsumeRequestClient(0), a);
  EXPECT_EQ(harness->heldConsumeRequestClient(1), b);
  EXPECT_EQ(harness->heldConsumeRequestClient(2), a);
  EXPECT_EQ(harness->heldConsumeRequestClient(3), nullptr);
  // Completing removes a request from the list, so going from the highest index down, 2 then 1
  // then 0, leaves the lower ones where they were.
  harness->completeHeldConsumeRequest(2, nullptr, nullptr);
  ASSERT_TRUE(afterStop.waitFor(1));

  harness->completeHeldConsumeRequest(1, nullptr, testError(9));
  ASSERT_TRUE(fresh.waitFor(1));
  EXPECT_EQ(fresh.completions()[0].error->code(), 9);
  harness->completeHeldConsumeRequest(0, sample.get(), nullptr);
  ASSERT_TRUE(stale.waitFor(1));
  EXPECT_EQ(stale.completions()[0].sample, sample.get());
  EXPECT_GT(stale.completions()[0].sequenceNumber, 0u);
  EXPECT_EQ(harness->heldConsumeRequests(), 0u);
  // Completing needs an existing request: with the list empty even index 0 is out of range and
  // throws, unlike the client lookup above.
  EXPECT_THROW(harness->completeHeldConsumeRequest(0, nullptr, nullptr), std::out_of_range);
  harness->settle();
  EXPECT_EQ(stale.count() + fresh.count() + afterStop.count(), 3u) << "each completed exactly once";
}

TEST_F(FrameworkTest, EndingTheHoldAnswersWaitingRequestsAsIfNew) {
  const auto [a, b] = startHeldPair(*harness);
  ASSERT_FALSE(HasFailure());
  const auto& sink = harness->sinkStream();
  auto sample = Sample::make();
  ConsumeProbe probeA;
  ConsumeProbe probeB;
  probeA.request(sink, a);
  probeB.request(sink, b);
  ASSERT_TRUE(harness->waitForHeldConsumeRequests(2, kWait));
  // Both changes come after the requests were made. The answers must follow the state when the
  // hold ends, so A gets a sample that was not there when it asked, and B gets an error although
  // it was streaming when it asked.
  harness->queueSinkSample(a, sample.get());
  ASSERT_TRUE(harness->stop(sink, b));

  harness->holdConsumeRequests(false);
  ASSERT_TRUE(probeA.waitFor(1));
  ASSERT_TRUE(probeB.waitFor(1));
  EXPECT_EQ(probeA.completions()[0].sample, sample.get());
  ASSERT_NE(probeB.completions()[0].error, nullptr) << "B stopped while its request waited";
  EXPECT_EQ(probeB.completions()[0].error->domain(), kFrameworkErrorDomain);
}

TEST_F(FrameworkTest, ManyRequestsFromSeveralThreadsEachCompleteOnce) {
  auto producer = harness->newClient("producer");
  const auto& sink = harness->sinkStream();
  ASSERT_TRUE(harness->start(sink, producer));
  auto sample = Sample::make();
  constexpr int kPerThread = 100;
  ConsumeProbe probe;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) {
        // Of the indices 0 to 99, 34 divide by three (0, 3, up to 99), so the three threads queue
        // 102 samples. Each thread queues before it asks, so a request follows every sample and
        // none is left over.
        if (i % 3 == 0) {
          harness->queueSinkSample(producer, sample.get());
        }
        probe.request(sink, producer);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  ASSERT_TRUE(probe.waitFor(3 * kPerThread));
  // All 300 completions have arrived by now; settling gives any extra one time to show in the
  // count.
  harness->settle();
  EXPECT_EQ(probe.count(), 3u * kPerThread);
  EXPECT_EQ(harness->consumeRequestCount(), 3u * kPerThread);
  std::vector<uint64_t> sequence;
  for (const auto& completion : probe.completions()) {
    // Empty answers carry no fresh number, so they would look like duplicates and are left out.
    if (completion.sample != nullptr) {
      sequence.push_back(completion.sequenceNumber);
    }
  }
  EXPECT_EQ(sequence.size(), 3u * 34u);
  // Completions of several threads may be recorded in any order, so the numbers are sorted first;
  // a repeated one then sits next to its twin.
  std::sort(sequence.begin(), sequence.end());
  EXPECT_EQ(std::adjacent_find(sequence.begin(), sequence.end()), sequence.end()) << "sequence numbers are fresh";
}

TEST_F(FrameworkTest, ScheduledOutputsAreRecorded) {
  const auto& sink = harness->sinkStream();
  sink->notifyScheduledOutputChanged(std::make_shared<mac::CMIOExtensionScheduledOutput>(3, 300));
  // A null notification is ignored, which leaves two entries for three calls.
  sink->notifyScheduledOutputChanged(nullptr);
  sink->notifyScheduledOutputChanged(std::make_shared<mac::CMIOExtensionScheduledOutput>(4, 400));
  auto outputs = harness->scheduledOutputs();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].sequenceNumber, 3u);
  EXPECT_EQ(outputs[0].hostTimeInNanoseconds, 300u);
  EXPECT_EQ(outputs[1].sequenceNumber, 4u);
  EXPECT_EQ(outputs[1].hostTimeInNanoseconds, 400u);

  // A long run keeps only the latest.
  const uint64_t history = standin::framework::StreamCore::kScheduledOutputHistory;
  // Sends twice as many outputs as the history holds, so old entries must be dropped. Numbering
  // starts at 5, after the 3 and 4 above, and ends at 4 + 2 * history; a history of 10 would run
  // from 5 to 24.
  for (uint64_t sequence = 5; sequence < 5 + 2 * history; ++sequence) {
    sink->notifyScheduledOutputChanged(std::make_shared<mac::CMIOExtensionScheduledOutput>(sequence, sequence));
  }
  outputs = harness->scheduledOutputs();
  // The size stays at the limit and the last entry is the newest, so it is the older ones that go.
  ASSERT_EQ(outputs.size(), history);
  EXPECT_EQ(outputs.back().sequenceNumber, 4 + 2 * history);
}

TEST_F(FrameworkTest, RequestsWithoutAClientOrHandlerAreHandled) {
  const auto& sink = harness->sinkStream();
  sink->consumeSampleBufferFromClient(harness->newClient("x"), nullptr);  // nothing to complete
  ConsumeProbe probe;
  // With a handler present, a request without a client is still completed, with the framework's
  // own error, so the consumer is not left waiting.
  probe.request(sink, nullptr);
  ASSERT_TRUE(probe.waitFor(1));
  ASSERT_NE(probe.completions()[0].error, nullptr);
  EXPECT_EQ(probe.completions()[0].error->domain(), kFrameworkErrorDomain);
}

}  // namespace
}  // namespace fwtest
