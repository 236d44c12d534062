#include "streams/ZovaVavoRiveSourceStreamSource.h"

#include "KestroStreamContract.h"
#include "decisions/RecentSinkFrame.h"
#include "streams/BlackFrame.h"
#include "streams/Dispatch.h"
#include "streams/PropertyObjects.h"
#include "streams/StreamFormat.h"

namespace kestro {

ZovaVavoRiveSourceStreamSource::ZovaVavoRiveSourceStreamSource(
    std::shared_ptr<ZovaVavoRiveRoutingState> sharedRoutingState)
    : formats_(makeStreamFormats()),
      routingState(std::move(sharedRoutingState)),
      queue(makeUserInteractiveQueue(sourceQueueLabel)) {
  pixelBufferPool = makeBlackFramePool();
  routingState->setSourceStream(stream());
}

const std::shared_ptr<mac::CMIOExtensionStream>& ZovaVavoRiveSourceStreamSource::stream() {
  if (!stream_) {
    stream_ = std::make_shared<mac::CMIOExtensionStream>(sourceStreamName, sourceStreamID(),
                                                         mac::CMIOExtensionStreamDirectionSource,
                                                         mac::CMIOExtensionStreamClockTypeHostTime, this);
  }
  return stream_;
}

const mac::CMIOExtensionStreamFormatList& ZovaVavoRiveSourceStreamSource::formats() { return formats_; }

mac::CMIOExtensionPropertySet ZovaVavoRiveSourceStreamSource::availableProperties() {
  return streamAvailableProperties(StreamRole::Source);
}

std::shared_ptr<mac::CMIOExtensionStreamProperties> ZovaVavoRiveSourceStreamSource::streamPropertiesForProperties(
    const mac::CMIOExtensionPropertySet& properties, mac::NSErrorSlot /*error*/) {
  return makeStreamProperties(
      answerStreamProperties(StreamRole::Source, properties, activeFormatIndex.load(std::memory_order_relaxed)));
}

bool ZovaVavoRiveSourceStreamSource::setStreamProperties(
    const std::shared_ptr<mac::CMIOExtensionStreamProperties>& streamProperties, mac::NSErrorSlot error) {
  return applyStreamProperties(streamProperties, activeFormatIndex, error);
}

bool ZovaVavoRiveSourceStreamSource::authorizedToStartStreamForClient(
    const std::shared_ptr<mac::CMIOExtensionClient>& /*client*/) {
  return true;
}

bool ZovaVavoRiveSourceStreamSource::startStreamAndReturnError(mac::NSErrorSlot /*error*/) {
  dispatch_sync(queue, [this] { startSteps(); });
  return true;
}

bool ZovaVavoRiveSourceStreamSource::stopStreamAndReturnError(mac::NSErrorSlot /*error*/) {
  dispatch_sync(queue, [this] { stopSteps(); });
  return true;
}

int64_t ZovaVavoRiveSourceStreamSource::currentStreamingClientCount() {
  int64_t count = 0;
  dispatch_sync(queue, [&] { count = streamingClientCount; });
  return count;
}

bool ZovaVavoRiveSourceStreamSource::timerRunning() {
  bool running = false;
  dispatch_sync(queue, [&] { running = timer != nullptr; });
  return running;
}

void ZovaVavoRiveSourceStreamSource::startSteps() {
  ++streamingClientCount;
  routingState->addSourceClient();
  if (streamingClientCount != 1) {
    return;
  }
  timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, queue);
  dispatch_source_set_timer(timer, dispatch_time(DISPATCH_TIME_NOW, 0), timerInterval, timerLeeway);
  // Weak, so the timer this object owns does not keep it alive.
  std::weak_ptr<ZovaVavoRiveSourceStreamSource> weak = weakSelf<ZovaVavoRiveSourceStreamSource>();
  dispatch_source_set_event_handler(timer, [weak] {
    if (auto self = weak.lock()) {
      self->sendFrame();
    }
  });
  dispatch_resume(timer);
}

void ZovaVavoRiveSourceStreamSource::stopSteps() {
  if (streamingClientCount < 1) {
    return;
  }
  --streamingClientCount;
  routingState->removeSourceClient();
  if (streamingClientCount == 0 && timer) {
    dispatch_source_set_event_handler(timer, [] {});
    dispatch_source_cancel(timer);
    timer = nullptr;
  }
}

void ZovaVavoRiveSourceStreamSource::sendFrame() {
  const auto activity = routingState->currentSinkActivity();
  const uint64_t now = uptimeNanoseconds();
  // Producer frames are live: build nothing.
  if (hasRecentSinkFrame(now, activity.sinkRunning, activity.lastSinkFrameNanoseconds)) {
    return;
  }
  const auto frame = makeBlackFrame(pixelBufferPool.get(), formats_.front()->formatDescription());
  if (frame) {
    routingState->sendBlackFrame(frame.get());
  }
}

}  // namespace kestro
