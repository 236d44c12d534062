// The camera's input stream, into which the application's producer writes
// frames. Only our application may start it. Runs one consume session at a
// time, asks a client that actually streams, and hands each producer buffer,
// as it is, to the routing state.
#pragma once

#include <CoreMedia/CoreMedia.h>
#include <mac/CMIOExtension.h>
#include <dispatch/dispatch.h>
#include <mac/NSObject.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "decisions/ZovaVavoRiveConsumeSchedule.h"
#include "decisions/ZovaVavoRiveSinkSession.h"
#include "streams/ZovaVavoRiveRoutingState.h"

namespace kestro {

class ZovaVavoRiveSinkStreamSource : public mac::NSObject, public mac::CMIOExtensionStreamSource {
 public:
  explicit ZovaVavoRiveSinkStreamSource(std::shared_ptr<ZovaVavoRiveRoutingState> sharedRoutingState);

  // Created on first read and kept.
  const std::shared_ptr<mac::CMIOExtensionStream>& stream();

  // CMIOExtensionStreamSource
  const mac::CMIOExtensionStreamFormatList& formats() override;
  mac::CMIOExtensionPropertySet availableProperties() override;
  std::shared_ptr<mac::CMIOExtensionStreamProperties> streamPropertiesForProperties(
      const mac::CMIOExtensionPropertySet& properties, mac::NSErrorSlot error) override;
  bool setStreamProperties(const std::shared_ptr<mac::CMIOExtensionStreamProperties>& streamProperties,
                           mac::NSErrorSlot error) override;
  bool authorizedToStartStreamForClient(const std::shared_ptr<mac::CMIOExtensionClient>& client) override;
  bool startStreamAndReturnError(mac::NSErrorSlot error) override;
  bool stopStreamAndReturnError(mac::NSErrorSlot error) override;

  // The routing state shared with the other stream.
  const std::shared_ptr<ZovaVavoRiveRoutingState>& routing() const { return routingState; }

  // Read on the stream's queue, for diagnostics.
  std::shared_ptr<mac::CMIOExtensionClient> currentAuthorizedClient();
  int64_t currentStreamingClientCount();
  uint64_t currentSessionID();

 private:
  using Client = std::shared_ptr<mac::CMIOExtensionClient>;

  void startSteps();
  void stopSteps();
  // Keeps the loop on a client that streams: its own while it does, else
  // another of ours that does.
  void followStreamingClients();
  void consumeNextSample(uint64_t session);
  void process(uint64_t session, CMSampleBufferRef sampleBuffer, uint64_t sequenceNumber, bool hasError,
               const Client& client);
  void requestAfter(uint64_t pause, uint64_t session);
  void announceOutput(uint64_t sequenceNumber);

  const mac::CMIOExtensionStreamFormatList formats_;
  std::shared_ptr<mac::CMIOExtensionStream> stream_;
  const std::shared_ptr<ZovaVavoRiveRoutingState> routingState;
  const dispatch_queue_t queue;
  // On `queue` only.
  Client authorizedClient;
  ZovaVavoRiveSinkSession session;
  ZovaVavoRiveConsumeSchedule schedule;
  Client loopClient;       // whom the current session's loop asks
  uint64_t pauseSerial = 0;  // a pause that is not the latest one asks nothing
  std::atomic<int64_t> activeFormatIndex{0};
};

}  // namespace kestro
