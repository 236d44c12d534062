// Plays the camera extension framework's clients against the provider that
// this process started with startServiceWithProvider: property questions,
// authorization, start and stop per client, receipt of what the source
// stream sends, and the answers to the sink stream's consume requests.
// Every call into a source runs on a framework thread; the harness call
// returns when the source has answered.
#pragma once

#include <mac/CMIOExtension.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace standin {

// Domain of the errors that the framework stand-in itself reports.
inline constexpr const char* kFrameworkErrorDomain = "com.kestro.standin.framework";

struct ReceivedSample {
  CMSampleBufferRef sample;  // borrowed: the harness holds a reference until cleared
  uint64_t hostTimeInNanoseconds;
  uint32_t discontinuity;
};

struct ScheduledOutputRecord {
  uint64_t sequenceNumber;
  uint64_t hostTimeInNanoseconds;
};

class ExtensionHarness {
 public:
  ExtensionHarness();
  // Stops every client it started, fails the requests it holds, waits for
  // framework work in flight and releases every sample it holds.
  ~ExtensionHarness();
  ExtensionHarness(const ExtensionHarness&) = delete;
  ExtensionHarness& operator=(const ExtensionHarness&) = delete;

  // The started provider (null before startServiceWithProvider; the latest
  // one still served and alive), its first device, and that device's first
  // stream of each direction.
  std::shared_ptr<mac::CMIOExtensionProvider> provider() const;
  std::shared_ptr<mac::CMIOExtensionDevice> device() const;
  std::shared_ptr<mac::CMIOExtensionStream> sourceStream() const;
  std::shared_ptr<mac::CMIOExtensionStream> sinkStream() const;

  // A client whose code carries `identity` (none: an unsigned program).
  std::shared_ptr<mac::CMIOExtensionClient> newClient(const std::string& name, mac::ClientCodeIdentity identity = {});

  // Property questions.
  mac::CMIOExtensionPropertySet providerAvailableProperties();
  std::shared_ptr<mac::CMIOExtensionProviderProperties> providerProperties(const mac::CMIOExtensionPropertySet& keys);
  bool setProviderProperties(const std::shared_ptr<mac::CMIOExtensionProviderProperties>& properties);
  bool connectClient(const std::shared_ptr<mac::CMIOExtensionClient>& client);
  // Stops the client's streams first, as the platform does when a client goes.
  void disconnectClient(const std::shared_ptr<mac::CMIOExtensionClient>& client);
  mac::CMIOExtensionPropertySet deviceAvailableProperties();
  std::shared_ptr<mac::CMIOExtensionDeviceProperties> deviceProperties(const mac::CMIOExtensionPropertySet& keys);
  bool setDeviceProperties(const std::shared_ptr<mac::CMIOExtensionDeviceProperties>& properties);
  mac::CMIOExtensionStreamFormatList streamFormats(const std::shared_ptr<mac::CMIOExtensionStream>& stream);
  mac::CMIOExtensionPropertySet streamAvailableProperties(const std::shared_ptr<mac::CMIOExtensionStream>& stream);
  std::shared_ptr<mac::CMIOExtensionStreamProperties> streamProperties(
      const std::shared_ptr<mac::CMIOExtensionStream>& stream, const mac::CMIOExtensionPropertySet& keys);
  bool setStreamProperties(const std::shared_ptr<mac::CMIOExtensionStream>& stream,
                           const std::shared_ptr<mac::CMIOExtensionStreamProperties>& properties,
                           std::shared_ptr<mac::NSError>* error);

  // Client actions. A source-stream client receives what is sent while it
  // streams; a sink-stream client is the producer whose samples are consumed.
  // A client counts as streaming from just before the source's start (so it
  // misses nothing sent once the source has started) until the stop is asked
  // for. A start of a client that streams already, or whose last
  // authorization the source refused, and a stop of a client that does not
  // stream, return false without reaching the source.
  bool authorize(const std::shared_ptr<mac::CMIOExtensionStream>& stream,
                 const std::shared_ptr<mac::CMIOExtensionClient>& client);
  bool start(const std::shared_ptr<mac::CMIOExtensionStream>& stream,
             const std::shared_ptr<mac::CMIOExtensionClient>& client);
  bool stop(const std::shared_ptr<mac::CMIOExtensionStream>& stream,
            const std::shared_ptr<mac::CMIOExtensionClient>& client);

  // Source-stream receipt, in order of sending.
  std::vector<ReceivedSample> received(const std::shared_ptr<mac::CMIOExtensionClient>& client) const;
  size_t receivedCount(const std::shared_ptr<mac::CMIOExtensionClient>& client) const;
  bool waitForReceived(const std::shared_ptr<mac::CMIOExtensionClient>& client, size_t count,
                       std::chrono::milliseconds timeout) const;
  void clearReceived(const std::shared_ptr<mac::CMIOExtensionClient>& client);

  // Sink stream: answers for the client's coming consume requests, in order.
  // The harness keeps its own reference to a queued sample. A null sample
  // queues an answer with nothing; a null error gets a framework error.
  // A request with no answer waiting completes at once with nothing; one from
  // a client that does not stream completes with an error.
  void queueSinkSample(const std::shared_ptr<mac::CMIOExtensionClient>& client, CMSampleBufferRef sample);
  void queueSinkError(const std::shared_ptr<mac::CMIOExtensionClient>& client,
                      std::shared_ptr<mac::NSError> error, CMSampleBufferRef sample = nullptr);
  size_t queuedSinkAnswers(const std::shared_ptr<mac::CMIOExtensionClient>& client) const;

  // Hold consume requests instead of answering them as they come; the test
  // then completes each held request itself, in any order. Every request of a
  // client the harness plays is held, also one made after the client stopped.
  // Ending the hold answers the waiting requests as if they came now.
  void holdConsumeRequests(bool hold);
  size_t heldConsumeRequests() const;
  // The client that held request `index` (0 = oldest) is for.
  std::shared_ptr<mac::CMIOExtensionClient> heldConsumeRequestClient(size_t index) const;
  bool waitForHeldConsumeRequests(size_t count, std::chrono::milliseconds timeout) const;
  // Completes held request `index` (0 = oldest) with a sample (the harness
  // takes its own reference), or none, and an error or none. Throws
  // std::out_of_range when there is no such request.
  void completeHeldConsumeRequest(size_t index, CMSampleBufferRef sample, std::shared_ptr<mac::NSError> error);

  // Every consume request made so far, and every scheduled-output notice, on
  // the streams of the served device.
  uint64_t consumeRequestCount() const;
  std::vector<ScheduledOutputRecord> scheduledOutputs() const;

  // Waits until framework threads have delivered everything queued so far.
  void settle();

  // Publishing failures for the next addDevice, or for the addStream call
  // number `which` (0 = the next one), until used or reset. A null error gets
  // a framework error. The harness destructor resets them.
  static void refuseAddDevice(std::shared_ptr<mac::NSError> error);
  static void refuseAddStream(size_t which, std::shared_ptr<mac::NSError> error);
  static void resetRefusals();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace standin
