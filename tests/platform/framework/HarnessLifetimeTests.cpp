// What the harness leaves behind: when it goes, or when a client goes.
#include <StandIn/ExtensionClient.h>

#include "FrameworkTestSupport.h"

namespace fwtest {
namespace {

TEST_F(FrameworkTest, TheHarnessStopsWhatItStartedAndReleasesWhatItHolds) {
  auto reader = harness->newClient("reader");
  auto producer = harness->newClient("producer");
  auto sample = Sample::make();
  ASSERT_TRUE(harness->start(harness->sourceStream(), reader));
  ASSERT_TRUE(harness->start(harness->sinkStream(), producer));
  harness->sourceStream()->sendSampleBuffer(sample.get(), 0, 1);
  harness->queueSinkSample(producer, sample.get());
  harness->queueSinkError(producer, nullptr, sample.get());
  harness->holdConsumeRequests(true);
  ConsumeProbe held;
  held.request(harness->sinkStream(), producer);
  ASSERT_TRUE(harness->waitForHeldConsumeRequests(1, kWait));
  EXPECT_EQ(CFGetRetainCount(sample.get()), 4);

  auto sinkStream = harness->sinkStream();
  harness.reset();
  EXPECT_EQ(world->source->log.count("stop"), 1u);
  EXPECT_EQ(world->sink->log.count("stop"), 1u);
  ASSERT_EQ(held.count(), 1u) << "a held request is answered before the harness is gone";
  ASSERT_NE(held.completions()[0].error, nullptr);
  EXPECT_EQ(held.completions()[0].error->domain(), standin::kFrameworkErrorDomain);
  EXPECT_EQ(CFGetRetainCount(sample.get()), 1);

  ConsumeProbe late;
  late.request(sinkStream, producer);
  ASSERT_TRUE(late.waitFor(1));
  EXPECT_NE(late.completions()[0].error, nullptr) << "the client has gone with the harness";
}

TEST_F(FrameworkTest, ADisconnectedClientStopsItsStreamsFirst) {
  auto client = harness->newClient("A");
  auto other = harness->newClient("B");
  auto sample = Sample::make();
  ASSERT_TRUE(harness->start(harness->sourceStream(), client));
  ASSERT_TRUE(harness->start(harness->sinkStream(), client));
  ASSERT_TRUE(harness->start(harness->sourceStream(), other));
  harness->disconnectClient(client);

  EXPECT_EQ(world->source->log.count("stop"), 1u);
  EXPECT_EQ(world->sink->log.count("stop"), 1u);
  EXPECT_EQ(world->providerSource->log.calls(), std::vector<std::string>{"disconnectClient"});
  harness->sourceStream()->sendSampleBuffer(sample.get(), 0, 1);
  EXPECT_EQ(harness->receivedCount(client), 0u);
  EXPECT_EQ(harness->receivedCount(other), 1u);
}

TEST(FrameworkObjects, AStreamFormatHoldsItsOwnDescription) {
  int64_t baseline = standin::liveObjects();
  CMVideoFormatDescriptionRef description = nullptr;
  ASSERT_EQ(
      CMVideoFormatDescriptionCreate(kCFAllocatorDefault, kCVPixelFormatType_32BGRA, 1280, 720, nullptr, &description),
      0);
  {
    mac::CMIOExtensionStreamFormat format(description, CMTimeMake(1, 30), CMTimeMake(1, 30), {CMTimeMake(1, 30)});
    CFRelease(description);
    EXPECT_EQ(CMVideoFormatDescriptionGetDimensions(format.formatDescription()).width, 1280);
    EXPECT_EQ(format.validFrameDurations().size(), 1u);
  }
  EXPECT_EQ(standin::liveObjects(), baseline);
  mac::CMIOExtensionStreamFormat empty(nullptr, kCMTimeInvalid, kCMTimeInvalid, {});
  EXPECT_EQ(empty.formatDescription(), nullptr);
}

TEST(FrameworkObjects, ClientsAndPropertiesStartDistinctAndEmpty) {
  auto a = standin::framework::makeExtensionClient("A");
  auto b = standin::framework::makeExtensionClient("A");
  EXPECT_NE(a->impl().clientID, b->impl().clientID);
  EXPECT_EQ(b->impl().name, "A");
  auto stream = mac::CMIOExtensionStreamProperties::initWithDictionary({});
  EXPECT_FALSE(stream->activeFormatIndex().has_value());
  EXPECT_FALSE(stream->frameDuration().has_value());
  stream->setActiveFormatIndex(0);
  EXPECT_EQ(stream->activeFormatIndex(), 0) << "0 is told apart from absent";
  auto device = mac::CMIOExtensionDeviceProperties::initWithDictionary({});
  EXPECT_FALSE(device->transportType().has_value() || device->model().has_value() || device->suspended().has_value());
  auto provider = mac::CMIOExtensionProviderProperties::initWithDictionary({});
  EXPECT_FALSE(provider->name().has_value() || provider->manufacturer().has_value());
}

}  // namespace
}  // namespace fwtest
