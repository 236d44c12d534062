// The status query's discovery on many threads at once, while frames are
// pushed, activation requests run on the main queue and the activation state
// is written from elsewhere: every record is one consistent snapshot. Run
// under the thread sanitizer, this is the bridge's data-race check.
#include <StandIn/SimulatedSystem.h>
#include <StandIn/SystemExtensionsControl.h>
#include <dispatch/dispatch.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "activation/ActivationRequests.h"
#include "extension/KestroStreamContract.h"
#include "producer/FrameSubmission.h"
#include "producer/SinkConnection.h"
#include "status/StatusDiscovery.h"

namespace kestro::bridge {
namespace {

namespace hw = standin::hardware;
namespace se = standin::systemextensions;

// A running sink with a consumer that takes each sample at once.
void StartSink() {
  hw::reset();
  const CMIOObjectID device = hw::addDevice(deviceIDText, cameraName);
  hw::addStream(device, sourceStreamName, hw::StreamScope::Output);
  hw::addStream(device, sinkStreamName, hw::StreamScope::Input);
  std::lock_guard<std::mutex> guard(gWriterMutex);
  std::string error;
  ASSERT_TRUE(OpenSinkLocked(error)) << error;
  ASSERT_EQ(CMIODeviceStartStream(gDeviceID, gSinkStreamID), kCMIOHardwareNoError);
  gStarted = true;
  gFramesReceived = 0;
  gFramesDropped = 0;
}

TEST(StatusDiscoveryThreadsTest, QueriesOnManyThreadsSeeConsistentSnapshotsWhileEverythingElseRuns) {
  StartSink();
  constexpr int kFrames = 400;
  constexpr int kQueryThreads = 8;
  constexpr int kQueriesPerThread = 20;  // at least; they go on until the frames are done
  constexpr int kRequests = 20;
  const std::set<std::pair<std::string, std::string>> pairs{
      {"unknown", ""},    {"activation-requested", ""}, {"awaiting-user-approval", ""}, {"activation-completed", ""},
      {"error", "first"}, {"error", "second"},
  };

  std::atomic<bool> framesDone{false};
  std::atomic<int> pushed{0};
  std::thread producer([&] {
    const std::vector<uint8_t> pixels(cameraFormat.frameBytes(), 0x40);
    for (int i = 0; i < kFrames; ++i) {
      std::lock_guard<std::mutex> guard(gWriterMutex);
      PushFrameLocked({.width = static_cast<uint32_t>(cameraFormat.width),
                       .height = static_cast<uint32_t>(cameraFormat.height),
                       .fps = static_cast<uint32_t>(cameraFormat.framesPerSecond),
                       .data = pixels.data(),
                       .byteLength = pixels.size()});
      pushed.fetch_add(1, std::memory_order_release);
    }
    framesDone = true;
  });
  std::thread activations([&] {
    for (int i = 0; i < kRequests; ++i) {
      se::scriptNextRequest({se::needsApproval(), se::finish()});
      dispatch_async(dispatch_get_main_queue(), [] { SubmitExtensionRequest(false); });
      SetActivationState("error", i % 2 == 0 ? "first" : "second");
    }
  });

  std::vector<std::thread> queries;
  std::atomic<int> failures{0};
  for (int t = 0; t < kQueryThreads; ++t) {
    queries.emplace_back([&] {
      for (int q = 0; q < kQueriesPerThread || !framesDone.load(); ++q) {
        const int before = pushed.load(std::memory_order_acquire);
        StatusRecord record;
        const bool discovered = DiscoverStatus(record);
        const int after = pushed.load(std::memory_order_acquire);
        const uint64_t counted = record.framesReceived + record.framesDropped;
        if (!discovered || !record.discoveryError.empty() || !record.started || record.queueCapacity != 1 ||
            record.queueCount < 0 || record.queueCount > 1 || counted < static_cast<uint64_t>(before) ||
            counted > static_cast<uint64_t>(after) || !pairs.contains({record.cameraStatus, record.lastError})) {
          failures.fetch_add(1);
        }
      }
    });
  }
  producer.join();
  activations.join();
  for (std::thread& query : queries) {
    query.join();
  }
  EXPECT_EQ(failures.load(), 0);

  // Let the requests finish on the main queue before the next test.
  dispatch_sync(dispatch_get_main_queue(), [] {});
  for (int i = 0; i < 1000 && se::outstandingRequests() != 0; ++i) {
    dispatch_sync(dispatch_get_main_queue(), [] {});
  }
  StatusRecord last;
  ASSERT_TRUE(DiscoverStatus(last));
  EXPECT_EQ(last.framesReceived + last.framesDropped, static_cast<uint64_t>(kFrames));
  std::lock_guard<std::mutex> guard(gWriterMutex);
  CloseSinkLocked();
  se::reset();
}

}  // namespace
}  // namespace kestro::bridge
