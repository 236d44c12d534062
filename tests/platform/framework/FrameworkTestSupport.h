// Fakes of the extension's sources and helpers for the framework stand-in's
// tests. The fakes behave as the extension's sources do where it matters:
// they hop onto a queue of their own with dispatch_sync inside callbacks.
#pragma once

#include <CoreMedia/CoreMedia.h>
#include <mac/CMIOExtension.h>
#include <StandIn/ExtensionHarness.h>
#include <StandIn/LiveObjects.h>
#include <dispatch/dispatch.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fwtest {

using namespace std::chrono_literals;
inline constexpr auto kWait = 10s;

// Names parameterized cases after their `name` field.
struct CaseName {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& testCase) const {
    return testCase.param.name;
  }
};

// A small sample buffer that the test owns (one reference).
class Sample {
 public:
  static Sample make(int64_t presentationValue = 0);
  Sample() = default;
  Sample(Sample&& other) noexcept : sample_(std::exchange(other.sample_, nullptr)) {}
  Sample& operator=(Sample&& other) noexcept {
    std::swap(sample_, other.sample_);
    return *this;
  }
  ~Sample();
  CMSampleBufferRef get() const { return sample_; }

 private:
  CMSampleBufferRef sample_ = nullptr;
};

// Set on a thread while it is inside a call into the framework, so that a
// callback arriving there is noticed.
class InsideFrameworkCall {
 public:
  InsideFrameworkCall();
  ~InsideFrameworkCall();
  InsideFrameworkCall(const InsideFrameworkCall&) = delete;
  InsideFrameworkCall& operator=(const InsideFrameworkCall&) = delete;
  static bool active();
};

// The callbacks one fake received, in order, and every rule they saw broken:
// a callback inside a framework call, or two callbacks of one fake at once.
class CallLog {
 public:
  class Scope {
   public:
    Scope(CallLog& log, const std::string& name);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CallLog& log_;
  };

  std::vector<std::string> calls() const;
  size_t count(const std::string& name) const;
  std::vector<std::string> violations() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::string> violations_;
  std::atomic<int> running_{0};
};

class FakeProviderSource : public mac::NSObject, public mac::CMIOExtensionProviderSource {
 public:
  mac::CMIOExtensionPropertySet availableProperties() override;
  std::shared_ptr<mac::CMIOExtensionProviderProperties> providerPropertiesForProperties(
      const mac::CMIOExtensionPropertySet& properties, mac::NSErrorSlot error) override;
  bool setProviderProperties(const std::shared_ptr<mac::CMIOExtensionProviderProperties>& providerProperties,
                             mac::NSErrorSlot error) override;
  bool connectClient(const std::shared_ptr<mac::CMIOExtensionClient>& client, mac::NSErrorSlot error) override;
  void disconnectClient(const std::shared_ptr<mac::CMIOExtensionClient>& client) override;

  CallLog log;
  std::atomic<bool> answer{true};
};

class FakeDeviceSource : public mac::NSObject, public mac::CMIOExtensionDeviceSource {
 public:
  mac::CMIOExtensionPropertySet availableProperties() override;
  std::shared_ptr<mac::CMIOExtensionDeviceProperties> devicePropertiesForProperties(
      const mac::CMIOExtensionPropertySet& properties, mac::NSErrorSlot error) override;
  bool setDeviceProperties(const std::shared_ptr<mac::CMIOExtensionDeviceProperties>& deviceProperties,
                           mac::NSErrorSlot error) override;

  CallLog log;
  std::atomic<bool> answer{true};
};

// Owns its framework stream, as the extension's stream sources do.
class FakeStreamSource : public mac::NSObject, public mac::CMIOExtensionStreamSource {
 public:
  FakeStreamSource(const std::string& name, mac::CMIOExtensionStreamDirection direction);
  ~FakeStreamSource() override;

  const mac::CMIOExtensionStreamFormatList& formats() override;
  mac::CMIOExtensionPropertySet availableProperties() override;
  std::shared_ptr<mac::CMIOExtensionStreamProperties> streamPropertiesForProperties(
      const mac::CMIOExtensionPropertySet& properties, mac::NSErrorSlot error) override;
  bool setStreamProperties(const std::shared_ptr<mac::CMIOExtensionStreamProperties>& streamProperties,
                           mac::NSErrorSlot error) override;
  bool authorizedToStartStreamForClient(const std::shared_ptr<mac::CMIOExtensionClient>& client) override;
  bool startStreamAndReturnError(mac::NSErrorSlot error) override;
  bool stopStreamAndReturnError(mac::NSErrorSlot error) override;

  // The last client that asked for authorization.
  std::shared_ptr<mac::CMIOExtensionClient> lastAuthorizedClient() const;

  std::shared_ptr<mac::CMIOExtensionStream> stream;
  dispatch_queue_t queue;  // the source's own queue
  CallLog log;
  std::atomic<bool> answer{true};
  std::shared_ptr<mac::NSError> refusal;  // stored in the slot when answer is false
  // Run inside start and stop, on `queue`; set before the stream is used.
  std::function<void()> onStart;
  std::function<void()> onStop;

 private:
  mac::CMIOExtensionStreamFormatList formats_;
  mutable std::mutex mutex_;
  std::shared_ptr<mac::CMIOExtensionClient> lastAuthorized_;
};

// A provider with one device and a source and a sink stream, published and
// served; the service stops when it goes.
struct World {
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  std::shared_ptr<FakeProviderSource> providerSource = std::make_shared<FakeProviderSource>();
  std::shared_ptr<FakeDeviceSource> deviceSource = std::make_shared<FakeDeviceSource>();
  std::shared_ptr<FakeStreamSource> source;
  std::shared_ptr<FakeStreamSource> sink;
  std::shared_ptr<mac::CMIOExtensionProvider> provider;
  std::shared_ptr<mac::CMIOExtensionDevice> device;
};

// Everything a test made is gone, and the live-object counts are back, when it ends.
class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Fresh world and harness; the harness goes first at the end.
  std::unique_ptr<World> world;
  std::unique_ptr<standin::ExtensionHarness> harness;

 private:
  int64_t baseline_ = 0;
};

// One consume request's completion, as the handler saw it.
struct Completion {
  CMSampleBufferRef sample = nullptr;  // retained by the probe until it goes
  uint64_t sequenceNumber = 0;
  bool moreSampleBuffers = false;
  std::shared_ptr<mac::NSError> error;
  bool insideFrameworkCall = false;
  bool onCallingThread = false;
};

// Makes consume requests and collects their completions. What it collects
// lives on with any completion still on its way when the probe goes.
class ConsumeProbe {
 public:
  void request(const std::shared_ptr<mac::CMIOExtensionStream>& stream,
               const std::shared_ptr<mac::CMIOExtensionClient>& client);
  bool waitFor(size_t count) const;
  std::vector<Completion> completions() const;
  size_t count() const;

 private:
  struct Collected {
    ~Collected();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Completion> completions;
  };
  std::shared_ptr<Collected> collected_ = std::make_shared<Collected>();
};

}  // namespace fwtest
