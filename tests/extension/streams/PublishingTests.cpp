// What the framework's clients see of the published camera: the device, its
// streams and every property answer, as the harness asks them.
#include <gtest/gtest.h>

#include "CameraFixture.h"
#include "KestroStreamContract.h"

namespace kestro::testing {
namespace {

using ExtensionPublishing = CameraTest;

// The order of the streams is part of what is checked: clients find the source at index 0 and the
// sink at index 1. Names, directions and identifiers are then compared stream by stream.
TEST_F(ExtensionPublishing, DeviceCarriesTheSourceThenTheSinkStream) {
  ASSERT_TRUE(harness->provider());
  EXPECT_EQ(harness->provider()->source(), camera.get());
  const auto device = harness->device();
  ASSERT_TRUE(device);
  EXPECT_EQ(device->localizedName(), "Kestro Camera");
  EXPECT_EQ(device->deviceID()->UUIDString(), deviceIDText);
  EXPECT_FALSE(device->legacyDeviceID());

  const auto streams = device->streams();
  // The lines below index the list, so a wrong size has to stop the test here.
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0], source().stream());
  EXPECT_EQ(streams[1], sink().stream());
  EXPECT_EQ(streams[0]->localizedName(), "Kestro Camera");
  EXPECT_EQ(streams[0]->direction(), mac::CMIOExtensionStreamDirectionSource);
  EXPECT_EQ(streams[0]->streamID()->UUIDString(), sourceStreamIDText);
  EXPECT_EQ(streams[1]->localizedName(), "Kestro Camera Sink");
  EXPECT_EQ(streams[1]->direction(), mac::CMIOExtensionStreamDirectionSink);
  EXPECT_EQ(streams[1]->streamID()->UUIDString(), sinkStreamIDText);
  for (const auto& stream : streams) {
    EXPECT_EQ(stream->clockType(), mac::CMIOExtensionStreamClockTypeHostTime);
    ASSERT_EQ(stream->source()->formats().size(), 1u);
  }
  // Each stream holds its own format object.
  EXPECT_NE(source().formats()[0], sink().formats()[0]);
}

TEST_F(ExtensionPublishing, ProviderAndDeviceAnswerFromConstants) {
  EXPECT_EQ(harness->providerAvailableProperties().size(), 2u);
  const auto manufacturerOnly = harness->providerProperties({mac::CMIOExtensionPropertyProviderManufacturer});
  EXPECT_FALSE(manufacturerOnly->name());
  EXPECT_EQ(manufacturerOnly->manufacturer(), std::optional<std::string>("Kestro Live"));
  const auto none = harness->providerProperties({});
  EXPECT_FALSE(none->name() || none->manufacturer());

  // Setting properties succeeds even when the request is empty.
  EXPECT_TRUE(harness->setProviderProperties(mac::CMIOExtensionProviderProperties::initWithDictionary({})));
  const auto stranger = harness->newClient("stranger");
  EXPECT_TRUE(harness->connectClient(stranger));
  // Connecting a client a second time is accepted, and disconnecting one that never connected, as
  // in the next line, must do no harm.
  EXPECT_TRUE(harness->connectClient(stranger));
  harness->disconnectClient(harness->newClient("never seen"));

  // The request succeeds but changes nothing: the answers read back below still give the fixed
  // model name and `suspended` as false.
  auto changes = mac::CMIOExtensionDeviceProperties::initWithDictionary({});
  changes->setModel("Something Else");
  changes->setSuspended(true);
  EXPECT_TRUE(harness->setDeviceProperties(changes));
  EXPECT_EQ(harness->deviceAvailableProperties().size(), 3u);
  const auto device = harness->deviceProperties(harness->deviceAvailableProperties());
  // The same number as 0x76697274, which the tests of the property answers expect.
  EXPECT_EQ(device->transportType(), std::optional<uint32_t>(1986622068));
  EXPECT_EQ(device->model(), std::optional<std::string>("Kestro Live Virtual Camera"));
  EXPECT_EQ(device->suspended(), std::optional<bool>(false));
}

TEST_F(ExtensionPublishing, StreamsAnswerTheirPropertiesAndAcceptOnlyFormatIndexZero) {
  // A missing index stands for a request that does not mention the format. It is accepted, as is
  // 0, the only format there is.
  struct Case {
    std::optional<int64_t> index;
    bool accepted;
  };
  for (const auto& stream : {harness->sourceStream(), harness->sinkStream()}) {
    const bool isSink = stream == harness->sinkStream();
    EXPECT_EQ(harness->streamAvailableProperties(stream).size(), isSink ? 4u : 2u);
    for (const Case& c : {Case{std::nullopt, true}, Case{0, true}, Case{1, false}, Case{-1, false}}) {
      auto request = mac::CMIOExtensionStreamProperties::initWithDictionary({});
      if (c.index) {
        request->setActiveFormatIndex(*c.index);
      }
      request->setFrameDuration(CMTimeMake(1, 15));  // ignored: the stream always runs at 1/30 s
      // Declared anew for each request, so an error left from a rejected one cannot show up in the
      // check of the next.
      std::shared_ptr<mac::NSError> error;
      EXPECT_EQ(harness->setStreamProperties(stream, request, &error), c.accepted);
      if (c.accepted) {
        EXPECT_FALSE(error);
      } else {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), cameraIdentifier);
        EXPECT_EQ(error->code(), 1);
        EXPECT_EQ(error->localizedDescription(), "Unsupported camera format index.");
      }
      // Read back after every request, accepted or not: a rejected index must leave 0 in place,
      // and the 1/15 s asked for must not show in the duration.
      const auto answer = harness->streamProperties(stream, harness->streamAvailableProperties(stream));
      EXPECT_EQ(answer->activeFormatIndex(), std::optional<int64_t>(0));
      ASSERT_TRUE(answer->frameDuration());
      EXPECT_EQ(answer->frameDuration()->value, 1);
      EXPECT_EQ(answer->frameDuration()->timescale, 30);
      EXPECT_EQ(answer->sinkBufferQueueSize(), isSink ? std::optional<uint32_t>(1) : std::nullopt);
      EXPECT_EQ(answer->sinkBuffersRequiredForStartup(), isSink ? std::optional<uint32_t>(1) : std::nullopt);
    }
    // A rejected request without an error slot still fails.
    auto bad = mac::CMIOExtensionStreamProperties::initWithDictionary({});
    bad->setActiveFormatIndex(2);
    EXPECT_FALSE(harness->setStreamProperties(stream, bad, nullptr));
    // With no keys asked for, even the properties this stream supports stay empty.
    const auto empty = harness->streamProperties(stream, {});
    EXPECT_FALSE(empty->activeFormatIndex() || empty->frameDuration() || empty->sinkBufferQueueSize() ||
                 empty->sinkBuffersRequiredForStartup());
  }
}

TEST_F(ExtensionPublishing, EveryVideoProgramAndOurApplicationAreAuthorized) {
  const auto anyone = harness->newClient("anyone");
  const auto application = newProducer();
  // Asking repeatedly must give the same answer each time, so an authorization is not used up by
  // the first request.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(harness->authorize(harness->sourceStream(), anyone));
    EXPECT_TRUE(harness->authorize(harness->sourceStream(), application));
    EXPECT_TRUE(harness->authorize(harness->sinkStream(), application));
  }
  // The sink keeps the client it authorized last. The calls on the source stream that came in
  // between, for either client, have not replaced it.
  EXPECT_EQ(sink().currentAuthorizedClient(), application);
}

}  // namespace
}  // namespace kestro::testing
