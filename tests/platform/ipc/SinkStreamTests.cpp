// Samples that a producer enqueues into a published sink stream's queue
// reach the publisher's consume requests; the producer hears through the
// altered callback, once per sample, after it left the queue.
#include <StandIn/LiveObjects.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <mutex>

#include "IpcTestSupport.h"
#include "Waits.h"
#include "programs/TestFrames.h"

namespace ipc_test {
namespace {

using SinkStreamTest = IpcTest;

// A thread's (or a process's) state letter from its stat file; '?' once gone.
char stateOf(const std::filesystem::path& stat) {
  std::ifstream file(stat);
  std::string line;
  std::getline(file, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

// SIGSTOP takes effect asynchronously: a thread still running could answer a
// request sent right after kill returns. True once every thread is stopped.
bool waitUntilStopped(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  return testwaits::pollUntil(
      [&] {
        bool all = true;
        for (const auto& task : std::filesystem::directory_iterator(tasks)) {
          const char state = stateOf(task.path() / "stat");
          all = all && (state == 'T' || state == 't');
        }
        return all;
      },
      std::chrono::seconds(10), std::chrono::milliseconds(1));
}

// This process as the producer: the sink queue, its callback and the one
// sample in flight, kept the way the bridge keeps them.
class Feeder {
 public:
  explicit Feeder(CMIOObjectID device) : stream_(device, kCMIODevicePropertyScopeOutput, altered, this) {
    EXPECT_EQ(stream_.copyStatus(), kCMIOHardwareNoError);
  }
  ~Feeder() {
    stream_.detach();
    drain();
  }

  OSStatus start() { return stream_.start(); }
  OSStatus stop() { return stream_.stop(); }

  // False when a sample is still in flight or the queue is full: the frame is dropped.
  bool push(uint64_t number) {
    std::lock_guard lock(mutex_);
    if (inFlight_ != nullptr) {
      return false;
    }
    CMSampleBufferRef sample = makeFrame(number);
    inFlight_ = sample;
    if (CMSimpleQueueEnqueue(stream_.queue(), sample) != noErr) {
      inFlight_ = nullptr;
      CFRelease(sample);
      return false;
    }
    pushed_.push_back(sample);
    return true;
  }
  bool waitUntilTaken(std::chrono::milliseconds timeout = kPatience) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return inFlight_ == nullptr; });
  }
  // Takes back what is still queued: the one in flight is ours to release.
  void drain() {
    while (const void* element = stream_.queue() == nullptr ? nullptr : CMSimpleQueueDequeue(stream_.queue())) {
      std::lock_guard lock(mutex_);
      if (element == inFlight_) {
        inFlight_ = nullptr;
        CFRelease(element);
      }
    }
  }
  std::vector<const void*> pushed() {
    std::lock_guard lock(mutex_);
    return pushed_;
  }
  std::vector<const void*> tokens() {
    std::lock_guard lock(mutex_);
    return tokens_;
  }

 private:
  static void altered(CMIOStreamID, void* token, void* refCon) {
    auto* self = static_cast<Feeder*>(refCon);
    {
      std::lock_guard lock(self->mutex_);
      self->tokens_.push_back(token);
      if (token == self->inFlight_) {
        self->inFlight_ = nullptr;
      }
    }
    self->changed_.notify_all();
  }

  StreamQueue stream_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const void* inFlight_ = nullptr;
  std::vector<const void*> pushed_;
  std::vector<const void*> tokens_;
};

// The publisher's device, once it serves and is listed.
std::optional<CMIOObjectID> servedDevice(ChildProcess& publisher) {
  if (!publisher.waitForLineStartingWith("serving")) {
    return std::nullopt;
  }
  return waitForDevice(kPublishedUID);
}

bool isConsumed(const std::string& line) { return line.rfind("consumed ", 0) == 0; }

TEST_F(SinkStreamTest, SamplesTravelAndTheCallbackFiresInTheFeedingProcess) {
  ChildProcess publisher(IPC_TEST_PUBLISHER, {});
  const auto device = servedDevice(publisher);
  ASSERT_TRUE(device);
  Feeder feeder(*device);
  ASSERT_EQ(feeder.start(), kCMIOHardwareNoError);
  // Authorized first, then started, on the publisher's side.
  EXPECT_TRUE(publisher.waitForLineStartingWith("authorize sink "));
  EXPECT_TRUE(publisher.waitForLine([](const std::string& line) { return line == "start sink"; }));

  constexpr uint64_t kFrames = 20;
  for (uint64_t number = 1; number <= kFrames; ++number) {
    ASSERT_TRUE(feeder.push(number));
    ASSERT_TRUE(feeder.waitUntilTaken()) << number;
  }
  uint64_t lastSequence = 0;
  for (uint64_t number = 1; number <= kFrames; ++number) {
    auto line = publisher.waitForLine(isConsumed);
    ASSERT_TRUE(line);
    unsigned long long consumed = 0;
    unsigned long long sequence = 0;
    long long pts = 0;
    char state[16] = {};
    ASSERT_EQ(std::sscanf(line->c_str(), "consumed %llu %15s seq %llu pts %lld", &consumed, state, &sequence, &pts), 4);
    EXPECT_EQ(consumed, number);
    EXPECT_STREQ(state, "whole");
    EXPECT_EQ(pts, static_cast<long long>(number));  // the timing crosses as it was
    EXPECT_GT(sequence, lastSequence);
    lastSequence = sequence;
  }
  // Each sample's callback once, with that sample as the token, in order.
  EXPECT_EQ(feeder.tokens(), feeder.pushed());

  // Stop is synchronous: the publisher has stopped, and nothing more is taken.
  ASSERT_EQ(feeder.stop(), kCMIOHardwareNoError);
  EXPECT_TRUE(publisher.waitForLine([](const std::string& line) { return line == "stop sink"; }, 2s));
  ASSERT_TRUE(feeder.push(kFrames + 1));
  EXPECT_TRUE(testwaits::holdsFor("nothing taken after the stop", [&] { return feeder.tokens().size() == kFrames; }));
  feeder.drain();
  // Every block the publisher used has come back.
  EXPECT_TRUE(eventually([] { return standin::liveObjects(standin::ObjectKind::PixelBuffer) == 0; }));
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::SampleBuffer), 0);
}

TEST_F(SinkStreamTest, AFasterProducerHasItsNewestFramesDropped) {
  ChildProcess publisher(IPC_TEST_PUBLISHER, {"--sink-pause", "50"});
  const auto device = servedDevice(publisher);
  ASSERT_TRUE(device);
  Feeder feeder(*device);
  ASSERT_EQ(feeder.start(), kCMIOHardwareNoError);

  size_t refused = 0;
  const auto until = std::chrono::steady_clock::now() + 600ms;
  for (uint64_t number = 1; std::chrono::steady_clock::now() < until; ++number) {
    refused += feeder.push(number) ? 0 : 1;
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(feeder.stop(), kCMIOHardwareNoError);
  size_t consumed = 0;
  for (;;) {
    const auto line =
        publisher.waitForLine([](const std::string& text) { return isConsumed(text) || text == "stop sink"; });
    ASSERT_TRUE(line) << "the publisher never said \"stop sink\" after " << consumed << " samples";
    if (*line == "stop sink") {
      break;
    }
    ++consumed;
  }
  const size_t taken = feeder.tokens().size();
  EXPECT_GT(refused, 0u);
  EXPECT_GT(consumed, 0u);
  // Beyond what was consumed before the stop, the publisher holds at most its
  // room of two, and one more may have been taken by the request that the
  // stop overtook (its answer comes after the stop and is not reported). The
  // rest stayed in the producer's queue, where its own rules dropped the newest.
  EXPECT_LE(taken, consumed + 3);
  feeder.drain();
}

// Benchmarks read another process's consume requests from the file it was given.
TEST_F(SinkStreamTest, ThePublisherCountsItsConsumeRequestsIntoTheNamedFile) {
  const std::string countFile = runtimeFolder() + "/consume-requests.count";
  setenv("KESTRO_STANDIN_CONSUME_COUNT_FILE", countFile.c_str(), 1);
  ChildProcess publisher(IPC_TEST_PUBLISHER, {});
  unsetenv("KESTRO_STANDIN_CONSUME_COUNT_FILE");
  const auto count = [&] {
    std::ifstream file(countFile, std::ios::binary);
    unsigned char bytes[8] = {};
    file.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
      value = (value << 8) | bytes[i];
    }
    return file ? value : 0;
  };
  ASSERT_TRUE(publisher.waitForLineStartingWith("serving"));
  const auto device = waitForDevice(kPublishedUID);
  ASSERT_TRUE(device);
  EXPECT_EQ(count(), 0u) << "no request before the stream starts";
  Feeder feeder(*device);
  ASSERT_EQ(feeder.start(), kCMIOHardwareNoError);
  constexpr uint64_t kFrames = 5;
  for (uint64_t number = 1; number <= kFrames; ++number) {
    ASSERT_TRUE(feeder.push(number));
    ASSERT_TRUE(feeder.waitUntilTaken());
    ASSERT_TRUE(publisher.waitForLine(isConsumed));
  }
  // One request per sample taken, and the loop keeps asking (every 2 ms) while idle.
  const uint64_t taken = count();
  EXPECT_GE(taken, kFrames);
  EXPECT_TRUE(eventually([&] { return count() >= taken + 20; }));

  // The stop returns once the publisher has stopped: its loop asks no more.
  ASSERT_EQ(feeder.stop(), kCMIOHardwareNoError);
  const uint64_t stopped = count();
  EXPECT_TRUE(testwaits::holdsFor("no requests after the stop", [&] { return count() == stopped; }));
  feeder.drain();
}

TEST_F(SinkStreamTest, TwoSamplesGoAheadOfASlowConsumerAndArriveOldestFirst) {
  // The pause outlasts the checks below even on a loaded machine.
  ChildProcess publisher(IPC_TEST_PUBLISHER, {"--sink-pause", "1500"});
  const auto device = servedDevice(publisher);
  ASSERT_TRUE(device);
  Feeder feeder(*device);
  ASSERT_EQ(feeder.start(), kCMIOHardwareNoError);
  ASSERT_TRUE(feeder.push(1));
  ASSERT_TRUE(feeder.waitUntilTaken());
  ASSERT_TRUE(publisher.waitForLine(isConsumed));  // and now it pauses
  // Room for two more while the consumer sleeps, none for a third.
  ASSERT_TRUE(feeder.push(2));
  ASSERT_TRUE(feeder.waitUntilTaken());
  ASSERT_TRUE(feeder.push(3));
  // Well inside the pause: taken after it, it would prove nothing.
  ASSERT_TRUE(feeder.waitUntilTaken(1s)) << "the third was not taken while the consumer slept";
  ASSERT_TRUE(feeder.push(4));
  EXPECT_TRUE(testwaits::holdsFor("no room for a fourth", [&] { return feeder.tokens().size() == 3u; }));
  for (uint64_t number = 2; number <= 4; ++number) {
    auto line = publisher.waitForLine(isConsumed);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind("consumed " + std::to_string(number) + " whole", 0), 0u) << *line;
  }
  ASSERT_EQ(feeder.stop(), kCMIOHardwareNoError);
  feeder.drain();
}

TEST_F(SinkStreamTest, ThePublisherDyingWhileFedLeavesNothingHangingOrHeld) {
  auto publisher = std::make_unique<ChildProcess>(IPC_TEST_PUBLISHER, std::vector<std::string>{});
  ASSERT_TRUE(publisher->waitForLineStartingWith("serving"));
  const auto device = waitForDevice(kPublishedUID);
  ASSERT_TRUE(device);
  {
    Feeder feeder(*device);
    ASSERT_EQ(feeder.start(), kCMIOHardwareNoError);
    ASSERT_TRUE(feeder.push(1));
    ASSERT_TRUE(feeder.waitUntilTaken());
    publisher->kill(SIGKILL);
    ASSERT_TRUE(waitUntilUnlisted(kPublishedUID));
    feeder.push(2);
    EXPECT_NE(feeder.stop(), kCMIOHardwareNoError);  // the stream has gone
  }
  // What was lent to the publisher came back when it went.
  EXPECT_TRUE(eventually([] { return standin::liveObjects(standin::ObjectKind::PixelBuffer) == 0; }));
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::SampleBuffer), 0);
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::SimpleQueue), 0);
}

TEST_F(SinkStreamTest, AStopTheFrozenPublisherNeverAnswersFailsAndIsAskedAgain) {
  ChildProcess publisher(IPC_TEST_PUBLISHER, {}, /*ownProcessGroup=*/true);
  const auto device = servedDevice(publisher);
  ASSERT_TRUE(device);
  Feeder feeder(*device);
  ASSERT_EQ(feeder.start(), kCMIOHardwareNoError);
  ASSERT_TRUE(publisher.waitForLineStartingWith("start sink"));
  ::kill(publisher.pid(), SIGSTOP);
  ASSERT_TRUE(waitUntilStopped(publisher.pid()));
  // Unanswered for the whole request limit: not confirmed, so not a success.
  const OSStatus unanswered = feeder.stop();
  // A publisher that has gone has stopped: that answer would be right, but
  // this test would not have tested anything.
  const char state = stateOf("/proc/" + std::to_string(publisher.pid()) + "/stat");
  ::kill(publisher.pid(), SIGCONT);
  EXPECT_EQ(unanswered, kCMIOHardwareUnspecifiedError) << "the publisher's state at the answer: " << state;
  // The stale request is not carried out; the stream keeps taking.
  ASSERT_TRUE(feeder.push(1));
  EXPECT_TRUE(feeder.waitUntilTaken());
  EXPECT_TRUE(publisher.waitForLineStartingWith("consumed 1 whole"));
  EXPECT_EQ(feeder.stop(), kCMIOHardwareNoError);  // asked again, and answered
  EXPECT_TRUE(publisher.waitForLineStartingWith("stop sink"));
  EXPECT_EQ(feeder.stop(), kCMIOHardwareNoError);  // nothing left to stop
  feeder.drain();
}

}  // namespace
}  // namespace ipc_test
