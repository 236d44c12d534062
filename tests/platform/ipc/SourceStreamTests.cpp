// What a publisher sends on its source stream reaches every process that
// reads it, whole and with its host time; a reader that goes is a client
// that stops.
#include <StandIn/CrossProcess.h>
#include <StandIn/LiveObjects.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "IpcTestSupport.h"
#include "Waits.h"
#include "programs/TestFrames.h"

namespace ipc_test {
namespace {

using SourceStreamTest = IpcTest;

// This process as a video program: the source stream's queue and its callback.
class Reader {
 public:
  explicit Reader(CMIOObjectID device) : stream_(device, kCMIODevicePropertyScopeInput, altered, this) {
    EXPECT_EQ(stream_.copyStatus(), kCMIOHardwareNoError);
  }
  ~Reader() {
    stream_.detach();
    drain();
  }

  OSStatus start() { return stream_.start(); }
  OSStatus stop() { return stream_.stop(); }

  struct Frame {
    uint64_t number;
    uint64_t hostTime;
    bool whole;
  };
  // Dequeues (and releases) what has landed.
  std::vector<Frame> drain() {
    std::vector<Frame> frames;
    while (stream_.queue() != nullptr) {
      const void* element = CMSimpleQueueDequeue(stream_.queue());
      if (element == nullptr) {
        break;
      }
      auto sample = static_cast<CMSampleBufferRef>(const_cast<void*>(element));
      Frame frame{0, standin::crossprocess::sentHostTime(sample).value_or(0), false};
      frame.whole = readFrame(sample, frame.number);
      frames.push_back(frame);
      CFRelease(sample);
    }
    return frames;
  }
  size_t signals() const { return signals_.load(); }

 private:
  static void altered(CMIOStreamID, void* token, void* refCon) {
    if (token != nullptr) {
      ++static_cast<Reader*>(refCon)->signals_;
    }
  }

  StreamQueue stream_;
  std::atomic<size_t> signals_{0};
};

TEST_F(SourceStreamTest, FramesReachTwoReadersWholeWithTheirHostTimes) {
  ChildProcess publisher(IPC_TEST_PUBLISHER, {});
  ASSERT_TRUE(publisher.waitForLineStartingWith("serving"));
  const auto device = waitForDevice(kPublishedUID);
  ASSERT_TRUE(device);

  ChildProcess other(IPC_TEST_READER, {kPublishedUID, "20", "--stay"});
  ASSERT_TRUE(other.waitForLine([](const std::string& line) { return line == "reading"; }));
  Reader reader(*device);
  ASSERT_EQ(reader.start(), kCMIOHardwareNoError);

  // Frames sent while both read reach both.
  std::map<uint64_t, Reader::Frame> here;
  ASSERT_TRUE(eventually([&] {
    for (const auto& frame : reader.drain()) {
      here.emplace(frame.number, frame);
    }
    return here.size() >= 20;
  }));
  size_t common = 0;
  for (int line = 0; line < 20; ++line) {
    auto text = other.waitForLineStartingWith("frame ");
    ASSERT_TRUE(text);
    unsigned long long number = 0;
    unsigned long long host = 0;
    char state[16] = {};
    ASSERT_EQ(std::sscanf(text->c_str(), "frame %llu host %llu %15s", &number, &host, state), 3);
    EXPECT_STREQ(state, "whole") << *text;
    EXPECT_EQ(host, hostTimeOf(number)) << *text;
    common += here.count(number);
  }
  EXPECT_GT(common, 0u);
  for (const auto& [number, frame] : here) {
    EXPECT_TRUE(frame.whole) << number;
    EXPECT_EQ(frame.hostTime, hostTimeOf(number)) << number;
  }
  EXPECT_GE(reader.signals(), here.size());

  // Two clients, each authorized, then started, the platform's way.
  for (int client = 0; client < 2; ++client) {
    EXPECT_TRUE(publisher.waitForLineStartingWith("authorize source "));
    EXPECT_TRUE(publisher.waitForLine([](const std::string& line) { return line == "start source"; }));
  }

  // A stop is synchronous: the publisher has stopped this client, and nothing lands after it.
  ASSERT_EQ(reader.stop(), kCMIOHardwareNoError);
  EXPECT_TRUE(publisher.waitForLine([](const std::string& line) { return line == "stop source"; }));
  reader.drain();
  EXPECT_TRUE(testwaits::holdsFor("nothing lands after the stop", [&] { return reader.drain().empty(); }));
}

TEST_F(SourceStreamTest, AReaderThatDiesIsAClientThatStopsAndGoes) {
  ChildProcess publisher(IPC_TEST_PUBLISHER, {});
  ASSERT_TRUE(publisher.waitForLineStartingWith("serving"));
  ChildProcess reader(IPC_TEST_READER, {kPublishedUID, "3", "--stay"});
  ASSERT_TRUE(reader.waitForLineStartingWith("frame "));
  EXPECT_TRUE(publisher.waitForLineStartingWith("connect "));

  reader.kill(SIGKILL);
  EXPECT_TRUE(publisher.waitForLine([](const std::string& line) { return line == "stop source"; }));
  EXPECT_TRUE(publisher.waitForLineStartingWith("disconnect "));
}

TEST_F(SourceStreamTest, AReaderThatDoesNotKeepUpLosesFramesButKeepsNoneTooMany) {
  ChildProcess publisher(IPC_TEST_PUBLISHER, {});
  ASSERT_TRUE(publisher.waitForLineStartingWith("serving"));
  const auto device = waitForDevice(kPublishedUID);
  ASSERT_TRUE(device);
  Reader reader(*device);
  ASSERT_EQ(reader.start(), kCMIOHardwareNoError);
  // Dequeues nothing for a while: the queue fills and the newest frames are
  // let go, here and at the publisher, which lends a reader only so many.
  ASSERT_TRUE(eventually([&] { return reader.signals() >= 8; }));
  EXPECT_TRUE(testwaits::holdsFor("no more than 16 samples held while nothing is read",
                                  [] { return standin::liveObjects(standin::ObjectKind::SampleBuffer) <= 16; }, 300ms));
  ASSERT_EQ(reader.stop(), kCMIOHardwareNoError);
  auto frames = reader.drain();
  ASSERT_EQ(frames.size(), 8u);
  for (size_t index = 1; index < frames.size(); ++index) {
    EXPECT_EQ(frames[index].number, frames[index - 1].number + 1);  // the oldest are kept, in order
  }
  // Reading again, newer frames come.
  ASSERT_EQ(reader.start(), kCMIOHardwareNoError);
  ASSERT_TRUE(eventually([&] {
    auto later = reader.drain();
    return !later.empty() && later.back().number > frames.back().number + 1;
  }));
  EXPECT_EQ(reader.stop(), kCMIOHardwareNoError);
}

}  // namespace
}  // namespace ipc_test
