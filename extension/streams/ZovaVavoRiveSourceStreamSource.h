// The camera's output stream, which video programs read. Counts its
// streaming clients and, while there is one, offers an opaque black frame to
// the routing state 30 times a second.
#pragma once

#include <mac/CMIOExtension.h>
#include <CoreVideo/CoreVideo.h>
#include <dispatch/dispatch.h>
#include <mac/NSObject.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "CFReference.h"
#include "streams/ZovaVavoRiveRoutingState.h"

namespace kestro {

class ZovaVavoRiveSourceStreamSource : public mac::NSObject, public mac::CMIOExtensionStreamSource {
 public:
  static constexpr uint64_t timerInterval = 33'333'333;  // 1/30 s in whole nanoseconds
  static constexpr uint64_t timerLeeway = 2'000'000;

  explicit ZovaVavoRiveSourceStreamSource(std::shared_ptr<ZovaVavoRiveRoutingState> sharedRoutingState);

  // Created on first read (in the constructor) and kept.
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
  int64_t currentStreamingClientCount();
  bool timerRunning();

 private:
  void startSteps();
  void stopSteps();
  void sendFrame();

  const mac::CMIOExtensionStreamFormatList formats_;
  std::shared_ptr<mac::CMIOExtensionStream> stream_;
  const std::shared_ptr<ZovaVavoRiveRoutingState> routingState;
  const dispatch_queue_t queue;
  // On `queue` only: present exactly while a client streams.
  dispatch_source_t timer;
  int64_t streamingClientCount = 0;
  CFReference<CVPixelBufferPoolRef> pixelBufferPool;
  std::atomic<int64_t> activeFormatIndex{0};
};

}  // namespace kestro
