#include "FrameworkTestSupport.h"

#include <CoreVideo/CoreVideo.h>

#include <algorithm>
#include <thread>

namespace fwtest {
namespace {

thread_local bool insideFrameworkCall = false;

std::shared_ptr<mac::NSUUID> uuid(uint8_t last) {
  mac::NSUUID::Bytes bytes{};
  bytes[15] = last;
  return std::make_shared<mac::NSUUID>(bytes);
}

}  // namespace

Sample Sample::make(int64_t presentationValue) {
  CVPixelBufferRef pixels = nullptr;
  EXPECT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 16, 16, kCVPixelFormatType_32BGRA, nullptr, &pixels), 0);
  CMVideoFormatDescriptionRef description = nullptr;
  EXPECT_EQ(CMVideoFormatDescriptionCreateForImageBuffer(kCFAllocatorDefault, pixels, &description), 0);
  CMSampleTimingInfo timing{CMTimeMake(1, 30), CMTimeMake(presentationValue, 30), kCMTimeInvalid};
  Sample sample;
  EXPECT_EQ(
      CMSampleBufferCreateReadyWithImageBuffer(kCFAllocatorDefault, pixels, description, &timing, &sample.sample_), 0);
  CFRelease(description);
  CFRelease(pixels);
  return sample;
}

Sample::~Sample() {
  if (sample_ != nullptr) {
    CFRelease(sample_);
  }
}

InsideFrameworkCall::InsideFrameworkCall() { insideFrameworkCall = true; }
InsideFrameworkCall::~InsideFrameworkCall() { insideFrameworkCall = false; }
bool InsideFrameworkCall::active() { return insideFrameworkCall; }

CallLog::Scope::Scope(CallLog& log, const std::string& name) : log_(log) {
  bool overlapping = log_.running_.fetch_add(1) != 0;
  std::lock_guard lock(log_.mutex_);
  log_.calls_.push_back(name);
  if (InsideFrameworkCall::active()) {
    log_.violations_.push_back(name + " arrived inside a call into the framework");
  }
  if (overlapping) {
    log_.violations_.push_back(name + " ran while another callback of the same source ran");
  }
}

CallLog::Scope::~Scope() { log_.running_.fetch_sub(1); }

std::vector<std::string> CallLog::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

size_t CallLog::count(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count(calls_.begin(), calls_.end(), name));
}

std::vector<std::string> CallLog::violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}

mac::CMIOExtensionPropertySet FakeProviderSource::availableProperties() {
  CallLog::Scope scope(log, "availableProperties");
  return {mac::CMIOExtensionPropertyProviderName};
}

std::shared_ptr<mac::CMIOExtensionProviderProperties> FakeProviderSource::providerPropertiesForProperties(
    const mac::CMIOExtensionPropertySet& properties, mac::NSErrorSlot /*error*/) {
  CallLog::Scope scope(log, "providerProperties");
  auto answer_ = mac::CMIOExtensionProviderProperties::initWithDictionary({});
  if (properties.contains(mac::CMIOExtensionPropertyProviderName)) {
    answer_->setName("Fake Provider");
  }
  return answer_;
}

bool FakeProviderSource::setProviderProperties(const std::shared_ptr<mac::CMIOExtensionProviderProperties>&,
                                               mac::NSErrorSlot) {
  CallLog::Scope scope(log, "setProviderProperties");
  return answer;
}

bool FakeProviderSource::connectClient(const std::shared_ptr<mac::CMIOExtensionClient>&, mac::NSErrorSlot) {
  CallLog::Scope scope(log, "connectClient");
  return answer;
}

void FakeProviderSource::disconnectClient(const std::shared_ptr<mac::CMIOExtensionClient>&) {
  CallLog::Scope scope(log, "disconnectClient");
}

mac::CMIOExtensionPropertySet FakeDeviceSource::availableProperties() {
  CallLog::Scope scope(log, "availableProperties");
  return {mac::CMIOExtensionPropertyDeviceModel};
}

std::shared_ptr<mac::CMIOExtensionDeviceProperties> FakeDeviceSource::devicePropertiesForProperties(
    const mac::CMIOExtensionPropertySet& properties, mac::NSErrorSlot) {
  CallLog::Scope scope(log, "deviceProperties");
  auto properties_ = mac::CMIOExtensionDeviceProperties::initWithDictionary({});
  if (properties.contains(mac::CMIOExtensionPropertyDeviceModel)) {
    properties_->setModel("Fake Model");
  }
  return properties_;
}

bool FakeDeviceSource::setDeviceProperties(const std::shared_ptr<mac::CMIOExtensionDeviceProperties>&,
                                           mac::NSErrorSlot) {
  CallLog::Scope scope(log, "setDeviceProperties");
  return answer;
}

FakeStreamSource::FakeStreamSource(const std::string& name, mac::CMIOExtensionStreamDirection direction)
    : stream(std::make_shared<mac::CMIOExtensionStream>(
          name, uuid(direction == mac::CMIOExtensionStreamDirectionSource ? 1 : 2), direction,
          mac::CMIOExtensionStreamClockTypeHostTime, this)),
      queue(dispatch_queue_create(("fake." + name).c_str(), DISPATCH_QUEUE_SERIAL)) {
  CMVideoFormatDescriptionRef description = nullptr;
  EXPECT_EQ(
      CMVideoFormatDescriptionCreate(kCFAllocatorDefault, kCVPixelFormatType_32BGRA, 16, 16, nullptr, &description), 0);
  formats_.push_back(std::make_shared<mac::CMIOExtensionStreamFormat>(description, CMTimeMake(1, 30), CMTimeMake(1, 30),
                                                                      std::vector<CMTime>{CMTimeMake(1, 30)}));
  CFRelease(description);
}

FakeStreamSource::~FakeStreamSource() = default;

const mac::CMIOExtensionStreamFormatList& FakeStreamSource::formats() {
  CallLog::Scope scope(log, "formats");
  return formats_;
}

mac::CMIOExtensionPropertySet FakeStreamSource::availableProperties() {
  CallLog::Scope scope(log, "availableProperties");
  return {mac::CMIOExtensionPropertyStreamActiveFormatIndex};
}

std::shared_ptr<mac::CMIOExtensionStreamProperties> FakeStreamSource::streamPropertiesForProperties(
    const mac::CMIOExtensionPropertySet& properties, mac::NSErrorSlot) {
  CallLog::Scope scope(log, "streamProperties");
  auto properties_ = mac::CMIOExtensionStreamProperties::initWithDictionary({});
  if (properties.contains(mac::CMIOExtensionPropertyStreamActiveFormatIndex)) {
    properties_->setActiveFormatIndex(0);
  }
  return properties_;
}

bool FakeStreamSource::setStreamProperties(const std::shared_ptr<mac::CMIOExtensionStreamProperties>&,
                                           mac::NSErrorSlot error) {
  CallLog::Scope scope(log, "setStreamProperties");
  if (!answer && error != nullptr) {
    *error = refusal;
  }
  return answer;
}

bool FakeStreamSource::authorizedToStartStreamForClient(const std::shared_ptr<mac::CMIOExtensionClient>& client) {
  CallLog::Scope scope(log, "authorize");
  dispatch_sync(queue, [&] {
    std::lock_guard lock(mutex_);
    lastAuthorized_ = client;
  });
  return answer;
}

bool FakeStreamSource::startStreamAndReturnError(mac::NSErrorSlot error) {
  CallLog::Scope scope(log, "start");
  dispatch_sync(queue, [&] {
    if (onStart) {
      onStart();
    }
  });
  if (!answer && error != nullptr) {
    *error = refusal;
  }
  return answer;
}

bool FakeStreamSource::stopStreamAndReturnError(mac::NSErrorSlot error) {
  CallLog::Scope scope(log, "stop");
  dispatch_sync(queue, [&] {
    if (onStop) {
      onStop();
    }
  });
  if (!answer && error != nullptr) {
    *error = refusal;
  }
  return answer;
}

std::shared_ptr<mac::CMIOExtensionClient> FakeStreamSource::lastAuthorizedClient() const {
  std::lock_guard lock(mutex_);
  return lastAuthorized_;
}

World::World()
    : source(std::make_shared<FakeStreamSource>("Fake Source", mac::CMIOExtensionStreamDirectionSource)),
      sink(std::make_shared<FakeStreamSource>("Fake Sink", mac::CMIOExtensionStreamDirectionSink)),
      provider(std::make_shared<mac::CMIOExtensionProvider>(providerSource.get(), nullptr)),
      device(std::make_shared<mac::CMIOExtensionDevice>("Fake Camera", uuid(3), std::nullopt, deviceSource.get())) {
  EXPECT_TRUE(device->addStream(source->stream, nullptr));
  EXPECT_TRUE(device->addStream(sink->stream, nullptr));
  EXPECT_TRUE(provider->addDevice(device, nullptr));
  mac::CMIOExtensionProvider::startServiceWithProvider(provider);
}

World::~World() { mac::CMIOExtensionProvider::stopServiceWithProvider(provider); }

void FrameworkTest::SetUp() {
  standin::ExtensionHarness::resetRefusals();
  baseline_ = standin::liveObjects();
  world = std::make_unique<World>();
  harness = std::make_unique<standin::ExtensionHarness>();
}

void FrameworkTest::TearDown() {
  harness.reset();
  world.reset();
  EXPECT_EQ(standin::liveObjects(), baseline_) << "a platform object outlived the test";
}

ConsumeProbe::Collected::~Collected() {
  for (const auto& completion : completions) {
    if (completion.sample != nullptr) {
      CFRelease(completion.sample);
    }
  }
}

void ConsumeProbe::request(const std::shared_ptr<mac::CMIOExtensionStream>& stream,
                           const std::shared_ptr<mac::CMIOExtensionClient>& client) {
  auto caller = std::this_thread::get_id();
  InsideFrameworkCall inside;
  stream->consumeSampleBufferFromClient(
      client, [collected = collected_, caller](CMSampleBufferRef sample, uint64_t sequenceNumber, uint32_t, bool more,
                                               std::shared_ptr<mac::NSError> error) {
        // Borrowed: a consumer that keeps it retains it.
        if (sample != nullptr) {
          CFRetain(sample);
        }
        std::lock_guard lock(collected->mutex);
        collected->completions.push_back({sample, sequenceNumber, more, std::move(error), InsideFrameworkCall::active(),
                                          std::this_thread::get_id() == caller});
        collected->changed.notify_all();
      });
}

bool ConsumeProbe::waitFor(size_t count) const {
  std::unique_lock lock(collected_->mutex);
  return collected_->changed.wait_for(lock, kWait, [&] { return collected_->completions.size() >= count; });
}

std::vector<Completion> ConsumeProbe::completions() const {
  std::lock_guard lock(collected_->mutex);
  return collected_->completions;
}

size_t ConsumeProbe::count() const {
  std::lock_guard lock(collected_->mutex);
  return collected_->completions.size();
}

}  // namespace fwtest
