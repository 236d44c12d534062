// The service registry, and publishing devices and streams (with refusals).
#include "FrameworkTestSupport.h"

namespace fwtest {
namespace {

using mac::CMIOExtensionProvider;
using standin::ExtensionHarness;

// Sources and framework objects, built but not yet published.
struct Unpublished {
  std::shared_ptr<FakeProviderSource> providerSource = std::make_shared<FakeProviderSource>();
  std::shared_ptr<FakeDeviceSource> deviceSource = std::make_shared<FakeDeviceSource>();
  std::shared_ptr<FakeStreamSource> source =
      std::make_shared<FakeStreamSource>("Source", mac::CMIOExtensionStreamDirectionSource);
  std::shared_ptr<FakeStreamSource> sink =
      std::make_shared<FakeStreamSource>("Sink", mac::CMIOExtensionStreamDirectionSink);
  std::shared_ptr<CMIOExtensionProvider> provider =
      std::make_shared<CMIOExtensionProvider>(providerSource.get(), nullptr);
  std::shared_ptr<mac::CMIOExtensionDevice> device = std::make_shared<mac::CMIOExtensionDevice>(
      "Camera", std::make_shared<mac::NSUUID>(mac::NSUUID::Bytes{}), std::nullopt, deviceSource.get());

  size_t sourceCallbacks() const {
    return providerSource->log.calls().size() + deviceSource->log.calls().size() + source->log.calls().size() +
           sink->log.calls().size();
  }
};

class FrameworkServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ExtensionHarness::resetRefusals(); }
  void TearDown() override { ExtensionHarness::resetRefusals(); }
};

TEST_F(FrameworkServiceTest, StartRecordsTheProviderAndCallsNoSource) {
  Unpublished objects;
  ExtensionHarness harness;
  EXPECT_EQ(harness.provider(), nullptr);

  EXPECT_TRUE(objects.device->addStream(objects.source->stream, nullptr));
  EXPECT_TRUE(objects.device->addStream(objects.sink->stream, nullptr));
  EXPECT_TRUE(objects.provider->addDevice(objects.device, nullptr));
  EXPECT_EQ(harness.provider(), nullptr) << "publishing is not serving";

  CMIOExtensionProvider::startServiceWithProvider(objects.provider);
  harness.settle();
  EXPECT_EQ(objects.sourceCallbacks(), 0u);
  EXPECT_EQ(harness.provider(), objects.provider);
  EXPECT_EQ(harness.device(), objects.device);
  EXPECT_EQ(harness.sourceStream(), objects.source->stream);
  EXPECT_EQ(harness.sinkStream(), objects.sink->stream);

  CMIOExtensionProvider::stopServiceWithProvider(objects.provider);
  EXPECT_EQ(harness.provider(), nullptr);
  EXPECT_EQ(harness.sourceStream(), nullptr);
}

TEST_F(FrameworkServiceTest, TheLatestLiveProviderIsServed) {
  Unpublished first;
  ExtensionHarness harness;
  CMIOExtensionProvider::startServiceWithProvider(first.provider);
  {
    Unpublished second;
    CMIOExtensionProvider::startServiceWithProvider(second.provider);
    CMIOExtensionProvider::startServiceWithProvider(first.provider);  // already served: no change
    EXPECT_EQ(harness.provider(), second.provider);
  }
  // The registry does not keep a provider alive; one that has gone is not served.
  EXPECT_EQ(harness.provider(), first.provider);
  CMIOExtensionProvider::stopServiceWithProvider(first.provider);
  EXPECT_EQ(harness.provider(), nullptr);
  CMIOExtensionProvider::startServiceWithProvider(nullptr);
  CMIOExtensionProvider::stopServiceWithProvider(nullptr);
  EXPECT_EQ(harness.provider(), nullptr);
}

// A refusal answers one call with false and the error, and calls no source.
struct RefusalCase {
  const char* name;
  bool refuseDevice;
  size_t refusedStream;  // npos: none
  bool withSlot;
};

class FrameworkRefusalTest : public FrameworkServiceTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FrameworkRefusalTest, RefusesTheChosenCallOnly) {
  const RefusalCase& refusal = GetParam();
  Unpublished objects;
  auto scripted = mac::NSError::errorWithDomain("test.domain", 42, {{mac::NSLocalizedDescriptionKey, "no room"}});
  if (refusal.refuseDevice) {
    ExtensionHarness::refuseAddDevice(scripted);
  } else {
    ExtensionHarness::refuseAddStream(refusal.refusedStream, scripted);
  }

  std::vector<std::shared_ptr<mac::NSError>> errors(3);
  auto slot = [&](size_t call) { return refusal.withSlot ? &errors[call] : nullptr; };
  bool sourceAdded = objects.device->addStream(objects.source->stream, slot(0));
  bool sinkAdded = objects.device->addStream(objects.sink->stream, slot(1));
  bool deviceAdded = objects.provider->addDevice(objects.device, slot(2));

  EXPECT_EQ(sourceAdded, refusal.refusedStream != 0);
  EXPECT_EQ(sinkAdded, refusal.refusedStream != 1);
  EXPECT_EQ(deviceAdded, !refusal.refuseDevice);
  if (refusal.withSlot) {
    EXPECT_EQ(errors[0], sourceAdded ? nullptr : scripted);
    EXPECT_EQ(errors[1], sinkAdded ? nullptr : scripted);
    EXPECT_EQ(errors[2], deviceAdded ? nullptr : scripted);
  }
  EXPECT_EQ(objects.device->streams().size(), size_t{sourceAdded} + size_t{sinkAdded});
  EXPECT_EQ(objects.provider->devices().size(), size_t{deviceAdded});
  EXPECT_EQ(objects.sourceCallbacks(), 0u);

  // Used up: the same calls succeed now.
  if (!sinkAdded) {
    EXPECT_TRUE(objects.device->addStream(objects.sink->stream, nullptr));
  }
  if (!deviceAdded) {
    EXPECT_TRUE(objects.provider->addDevice(objects.device, nullptr));
  }
}

INSTANTIATE_TEST_SUITE_P(Refusals, FrameworkRefusalTest,
                         ::testing::Values(RefusalCase{"Device", true, std::string::npos, true},
                                           RefusalCase{"DeviceNoSlot", true, std::string::npos, false},
                                           RefusalCase{"FirstStream", false, 0, true},
                                           RefusalCase{"SecondStream", false, 1, true},
                                           RefusalCase{"SecondStreamNoSlot", false, 1, false}),
                         CaseName{});

TEST_F(FrameworkServiceTest, RefusalsCountFromWhenTheyAreSetAndResetClearsThem) {
  Unpublished objects;
  EXPECT_TRUE(objects.device->addStream(objects.source->stream, nullptr));
  ExtensionHarness::refuseAddStream(0, nullptr);  // the next call, not the first ever
  std::shared_ptr<mac::NSError> error;
  EXPECT_FALSE(objects.device->addStream(objects.sink->stream, &error));
  ASSERT_NE(error, nullptr) << "a refusal without an error still reports one";
  EXPECT_EQ(error->domain(), standin::kFrameworkErrorDomain);
  EXPECT_FALSE(error->localizedDescription().empty());

  ExtensionHarness::refuseAddDevice(nullptr);
  ExtensionHarness::resetRefusals();
  EXPECT_TRUE(objects.provider->addDevice(objects.device, nullptr));
}

TEST_F(FrameworkServiceTest, BadPublishingInputGetsAClearError) {
  Unpublished objects;
  std::shared_ptr<mac::NSError> error;
  auto expectRefused = [&](bool added, const char* what) {
    EXPECT_FALSE(added) << what;
    ASSERT_NE(error, nullptr) << what;
    EXPECT_EQ(error->domain(), standin::kFrameworkErrorDomain) << what;
    EXPECT_FALSE(error->localizedDescription().empty()) << what;
    error.reset();
  };
  expectRefused(objects.device->addStream(nullptr, &error), "null stream");
  expectRefused(objects.provider->addDevice(nullptr, &error), "null device");
  EXPECT_TRUE(objects.device->addStream(objects.source->stream, &error));
  expectRefused(objects.device->addStream(objects.source->stream, &error), "stream added twice");
  EXPECT_TRUE(objects.provider->addDevice(objects.device, &error));
  expectRefused(objects.provider->addDevice(objects.device, &error), "device added twice");
  EXPECT_FALSE(objects.device->addStream(nullptr, nullptr)) << "a null slot is fine";
  EXPECT_EQ(objects.device->streams().size(), 1u);
  EXPECT_EQ(objects.provider->devices().size(), 1u);
}

}  // namespace
}  // namespace fwtest
