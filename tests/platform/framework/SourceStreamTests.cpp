// Readers of a source stream: who receives what is sent, and how starts and
// stops of several clients interleave.
#include <map>

#include "FrameworkTestSupport.h"

namespace fwtest {
namespace {

// Plays starts, stops and sends against a source stream through the fixture's harness and checks
// which client ends up with which buffers. The scripted test walks a list of steps over two
// clients and afterwards compares each client's received list with the expected one, so the order
// of delivery is checked too. The plain tests cover refusals, repeated calls, a send from within a
// start, and reference counts. They steer the source behind the stream through `world->source`,
// whose `answer` and `onStart` stay in force until the test changes them.
enum class Op { Authorize, Start, Stop, Send };
struct Step {
  Op op;
  int index;  // a client for Authorize/Start/Stop, a sample for Send
};
struct ScriptCase {
  const char* name;
  std::vector<Step> steps;
  std::map<int, std::vector<int>> expected;  // client -> samples received, in order
};

class FrameworkSourceScriptTest : public FrameworkTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(FrameworkSourceScriptTest, ReadersReceiveWhatIsSentWhileTheyStream) {
  const ScriptCase& script = GetParam();
  std::vector<std::shared_ptr<mac::CMIOExtensionClient>> clients{harness->newClient("A"), harness->newClient("B")};
  std::vector<Sample> samples;
  // Four samples cover the highest index a script sends, 3 in "Overlapping". A script that sends a
  // higher one needs more samples here, because `samples` is indexed without a check.
  for (int i = 0; i < 4; ++i) {
    samples.push_back(Sample::make(i));
  }
  const auto& stream = harness->sourceStream();
  for (const Step& step : script.steps) {
    switch (step.op) {
      case Op::Authorize:
        // Every authorize, start and stop in a script has to succeed. Sequences with a refused
        // call therefore belong in the separate tests below.
        EXPECT_TRUE(harness->authorize(stream, clients[step.index]));
        break;
      case Op::Start:
        EXPECT_TRUE(harness->start(stream, clients[step.index]));
        break;
      case Op::Stop:
        EXPECT_TRUE(harness->stop(stream, clients[step.index]));
        break;
      case Op::Send: {
        InsideFrameworkCall inside;
        // Both values derive from the sample's index, so the loop below can recompute them. Sample
        // 3 goes out with discontinuity 1 and host time 1003.
        stream->sendSampleBuffer(samples[step.index].get(), static_cast<uint32_t>(step.index % 2),
                                 1000 + static_cast<uint64_t>(step.index));
        break;
      }
    }
  }
  for (int client = 0; client < 2; ++client) {
    // A client missing from the map must have received nothing. "NobodyReads" has an empty map, so
    // both clients are checked for an empty list.
    auto expected = script.expected.contains(client) ? script.expected.at(client) : std::vector<int>{};
    auto received = harness->received(clients[client]);
    // The sizes must match before the loop, which indexes both lists with the same `i`.
    ASSERT_EQ(received.size(), expected.size()) << "client " << client;
    for (size_t i = 0; i < expected.size(); ++i) {
      int sample = expected[i];
      // Compares addresses: the reader gets the very buffer that was sent, not a copy.
      EXPECT_EQ(received[i].sample, samples[sample].get());
      EXPECT_EQ(received[i].hostTimeInNanoseconds, 1000u + static_cast<uint64_t>(sample));
      EXPECT_EQ(received[i].discontinuity, static_cast<uint32_t>(sample % 2));
      // `samples` accounts for one reference, so a count of 2 needs another holder. It can be
      // higher, as when both clients received sample 1 in "Overlapping".
      EXPECT_GE(CFGetRetainCount(received[i].sample), 2) << "the harness holds its own reference";
    }
  }
  EXPECT_TRUE(world->source->log.violations().empty());
}

// In "Overlapping" sample 0 goes out before client 1 starts, sample 1 while both stream, sample 2
// after client 0 has stopped and sample 3 after both have, which gives {0, 1} and {1, 2}.
// "Restart" shows that sample 1, sent in the gap, is not delivered later. "NobodyReads" shows that
// authorization alone makes no reader.
INSTANTIATE_TEST_SUITE_P(
    Scripts, FrameworkSourceScriptTest,
    ::testing::Values(
        ScriptCase{
            "OneReader", {{Op::Start, 0}, {Op::Send, 0}, {Op::Send, 1}, {Op::Stop, 0}, {Op::Send, 2}}, {{0, {0, 1}}}},
        ScriptCase{"Overlapping",
                   {{Op::Authorize, 0},
                    {Op::Start, 0},
                    {Op::Send, 0},
                    {Op::Authorize, 1},
                    {Op::Start, 1},
                    {Op::Send, 1},
                    {Op::Stop, 0},
                    {Op::Send, 2},
                    {Op::Stop, 1},
                    {Op::Send, 3}},
                   {{0, {0, 1}}, {1, {1, 2}}}},
        ScriptCase{"Restart",
                   {{Op::Start, 0}, {Op::Send, 0}, {Op::Stop, 0}, {Op::Send, 1}, {Op::Start, 0}, {Op::Send, 2}},
                   {{0, {0, 2}}}},
        ScriptCase{"NobodyReads", {{Op::Send, 0}, {Op::Authorize, 0}, {Op::Send, 1}}, {}}),
    CaseName{});

TEST_F(FrameworkTest, StartsAndStopsAlternatePerClient) {
  auto a = harness->newClient("A");
  const auto& stream = harness->sourceStream();
  EXPECT_FALSE(harness->stop(stream, a)) << "stop without a start";
  EXPECT_TRUE(harness->start(stream, a));
  EXPECT_FALSE(harness->start(stream, a)) << "second start of a streaming client";
  EXPECT_TRUE(harness->stop(stream, a));
  EXPECT_FALSE(harness->stop(stream, a));
  // The two refused stops and the refused second start left no entry in the source's log; only the
  // accepted pair did.
  EXPECT_EQ(world->source->log.count("start"), 1u);
  EXPECT_EQ(world->source->log.count("stop"), 1u);
}

TEST_F(FrameworkTest, RefusedAuthorizationOrStartMakesNoReader) {
  auto a = harness->newClient("A");
  const auto& stream = harness->sourceStream();
  auto sample = Sample::make();

  // `answer` decides both authorization and start, so the test flips it between the calls to
  // refuse one at a time.
  world->source->answer = false;
  EXPECT_FALSE(harness->authorize(stream, a));
  EXPECT_FALSE(harness->start(stream, a)) << "the platform starts nothing for a refused client";
  EXPECT_EQ(world->source->log.count("start"), 0u);

  world->source->answer = true;
  EXPECT_TRUE(harness->authorize(stream, a));
  world->source->answer = false;
  EXPECT_FALSE(harness->start(stream, a)) << "the source's own answer";
  // A refused start must not have registered the client, so this buffer has nobody to go to.
  stream->sendSampleBuffer(sample.get(), 0, 1);
  EXPECT_EQ(harness->receivedCount(a), 0u);

  world->source->answer = true;
  EXPECT_TRUE(harness->start(stream, a)) << "a failed start leaves the client free to start again";
  stream->sendSampleBuffer(sample.get(), 0, 2);
  // Exactly one: the buffer sent after the refused start was dropped, not kept for the later
  // reader.
  EXPECT_EQ(harness->receivedCount(a), 1u);
}

TEST_F(FrameworkTest, ABufferSentInsideTheStartReachesTheNewReader) {
  auto a = harness->newClient("A");
  auto sample = Sample::make();
  // Runs while the start call is still in progress. The client must already count as a reader by
  // then, or the buffer with host time 7 would be lost.
  world->source->onStart = [&] {
    InsideFrameworkCall inside;
    world->source->stream->sendSampleBuffer(sample.get(), 0, 7);
  };
  EXPECT_TRUE(harness->start(harness->sourceStream(), a));
  ASSERT_EQ(harness->receivedCount(a), 1u);
  EXPECT_EQ(harness->received(a)[0].hostTimeInNanoseconds, 7u);
}

TEST_F(FrameworkTest, UnreadBuffersAreDroppedAndClearedOnesReleased) {
  auto a = harness->newClient("A");
  auto sample = Sample::make();
  const auto& source = harness->sourceStream();
  source->sendSampleBuffer(sample.get(), 0, 1);
  // A null buffer with no reader must pass without effect.
  source->sendSampleBuffer(nullptr, 0, 1);
  EXPECT_EQ(CFGetRetainCount(sample.get()), 1) << "nobody reads: nothing keeps it";

  // The same client starts the sink here and the source below, and both succeed, so a start on one
  // stream does not count as a start on the other.
  EXPECT_TRUE(harness->start(harness->sinkStream(), a));
  harness->sinkStream()->sendSampleBuffer(sample.get(), 0, 1);
  EXPECT_EQ(harness->receivedCount(a), 0u) << "a sink stream has no readers";

  EXPECT_TRUE(harness->start(source, a));
  source->sendSampleBuffer(sample.get(), 0, 1);
  EXPECT_TRUE(harness->waitForReceived(a, 1, kWait));
  // One reference is the test's own, the other belongs to the record of what the client received.
  // Clearing that record brings the count back to 1.
  EXPECT_EQ(CFGetRetainCount(sample.get()), 2);
  harness->clearReceived(a);
  EXPECT_EQ(harness->receivedCount(a), 0u);
  EXPECT_EQ(CFGetRetainCount(sample.get()), 1);
}

}  // namespace
}  // namespace fwtest
