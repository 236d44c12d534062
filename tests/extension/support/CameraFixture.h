// A published camera on the stand-in with the manual clock, played by the
// harness; teardown checks that every platform object was released.
#pragma once

#include <mac/CMIOExtension.h>
#include <StandIn/Clock.h>
#include <StandIn/ExtensionHarness.h>
#include <StandIn/Faults.h>
#include <StandIn/LiveObjects.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "PollUntil.h"

#include "KestroStreamContract.h"
#include "ZovaVavoRiveCameraProvider.h"

namespace kestro::testing {

using Client = std::shared_ptr<mac::CMIOExtensionClient>;
inline constexpr std::chrono::milliseconds kWait{10'000};
inline constexpr uint64_t kTick = ZovaVavoRiveSourceStreamSource::timerInterval;

class CameraTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kStartTime = 1'000'000'000'000;

  void SetUp() override {
    standin::clock::useManual(kStartTime);
    liveAtStart = standin::liveObjects();
    camera = std::make_shared<ZovaVavoRiveProviderSource>();
    mac::CMIOExtensionProvider::startServiceWithProvider(camera->provider());
    harness = std::make_unique<standin::ExtensionHarness>();
  }

  void TearDown() override {
    harness.reset();
    mac::CMIOExtensionProvider::stopServiceWithProvider(camera->provider());
    camera.reset();
    EXPECT_EQ(standin::liveObjects(), liveAtStart) << "platform objects leaked or released twice";
    standin::clearAllFaults();
    standin::clock::useReal();
  }

  ZovaVavoRiveSourceStreamSource& source() { return *camera->deviceSource()->sourceStreamSource(); }
  ZovaVavoRiveSinkStreamSource& sink() { return *camera->deviceSource()->sinkStreamSource(); }
  ZovaVavoRiveRoutingState::SinkActivity sinkActivity() { return routing().currentSinkActivity(); }
  int64_t sourceClientCount() { return routing().currentSourceClientCount(); }
  ZovaVavoRiveRoutingState& routing() { return *source().routing(); }

  // A video program reading the source stream.
  Client startReader(const char* name = "video program") {
    auto client = harness->newClient(name);
    EXPECT_TRUE(harness->authorize(harness->sourceStream(), client));
    EXPECT_TRUE(harness->start(harness->sourceStream(), client));
    // The first tick is due at once but runs on the source queue: let it run
    // at this time, or its black frame could carry a later stamp than a frame
    // the test makes next, which then goes out retimed.
    drainSource();
    return client;
  }

  // Our application, writing into the sink stream.
  Client newProducer(const char* name = "producer") {
    return harness->newClient(name, {applicationBundleIdentifier, teamIdentifier});
  }
  void startProducer(const Client& producer) {
    ASSERT_TRUE(harness->authorize(harness->sinkStream(), producer));
    ASSERT_TRUE(harness->start(harness->sinkStream(), producer));
  }

  static uint64_t now() { return standin::clock::nowNanoseconds(); }
  static void advance(uint64_t nanoseconds) { standin::clock::advance(nanoseconds); }

  // Returns once the source stream's queue has run every tick now due.
  void drainSource() { source().currentStreamingClientCount(); }
  // Returns once the sink loop has settled: every request answered and its
  // completion processed, so the loop is paused, held or ended.
  void quiesceSink() {
    const bool settled = testwaits::pollUntil(
        [&] {
          const uint64_t before = harness->consumeRequestCount();
          sink().currentSessionID();  // runs after what is queued on the sink queue
          harness->settle();
          sink().currentSessionID();
          return harness->consumeRequestCount() == before;
        },
        kWait, std::chrono::milliseconds(0));
    if (!settled) {
      ADD_FAILURE() << "the sink loop keeps asking without a pause";
    }
  }

  bool waitForSample(const Client& client, CMSampleBufferRef sample) {
    return testwaits::pollUntil([&] { return find(client, sample).has_value(); }, kWait, std::chrono::milliseconds(1));
  }

  std::optional<standin::ReceivedSample> find(const Client& client, CMSampleBufferRef sample) {
    for (const auto& received : harness->received(client)) {
      if (received.sample == sample) {
        return received;
      }
    }
    return std::nullopt;
  }

  // What `client` got with the pixels of `sample`: the frame itself, or the
  // frame wrapped anew when it had to go out after a later one.
  std::optional<standin::ReceivedSample> findPixels(const Client& client, CMSampleBufferRef sample) {
    for (const auto& received : harness->received(client)) {
      if (CMSampleBufferGetImageBuffer(received.sample) == CMSampleBufferGetImageBuffer(sample)) {
        return received;
      }
    }
    return std::nullopt;
  }

  std::shared_ptr<ZovaVavoRiveProviderSource> camera;
  std::unique_ptr<standin::ExtensionHarness> harness;

 private:
  int64_t liveAtStart = 0;
};

}  // namespace kestro::testing
