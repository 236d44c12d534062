#include "ZovaVavoRiveRoutingState.h"

#include "KestroStreamContract.h"
#include "ZovaVavoRiveDispatch.h"
#include "ZovaVavoRiveSampleTiming.h"

namespace kestro {

ZovaVavoRiveRoutingState::ZovaVavoRiveRoutingState() : outputQueue(makeUserInteractiveQueue(outputQueueLabel)) {}

void ZovaVavoRiveRoutingState::forward(CMSampleBufferRef sampleBuffer) {
  dispatch_sync(outputQueue, [&] {
    const uint64_t now = uptimeNanoseconds();
    if (auto stream = admitForward(now)) {
      send(stream, sampleBuffer, now);
    }
  });
}

void ZovaVavoRiveRoutingState::sendBlackFrame(CMSampleBufferRef sampleBuffer) {
  dispatch_sync(outputQueue, [&] {
    const uint64_t now = uptimeNanoseconds();
    if (auto stream = admitBlackFrame(now)) {
      send(stream, sampleBuffer, now);
    }
  });
}

void ZovaVavoRiveRoutingState::send(const std::shared_ptr<mac::CMIOExtensionStream>& stream,
                                    CMSampleBufferRef sampleBuffer, uint64_t now) {
  const auto presentation = presentationNanoseconds(sampleBuffer);
  if (presentation && lastSentPresentation && *presentation < *lastSentPresentation) {
    if (const auto later = retimed(sampleBuffer, *lastSentPresentation + 1)) {
      lastSentPresentation = *lastSentPresentation + 1;
      stream->sendSampleBuffer(later.get(), mac::CMIOExtensionStreamDiscontinuityFlagNone, now);
    }
    return;
  }
  if (presentation) {
    lastSentPresentation = presentation;
  }
  stream->sendSampleBuffer(sampleBuffer, mac::CMIOExtensionStreamDiscontinuityFlagNone, now);
}

std::shared_ptr<mac::CMIOExtensionStream> ZovaVavoRiveRoutingState::admitForward(uint64_t now) {
  const std::lock_guard guard(lock);
  // Recorded even when nobody reads, so a client that joins now sees no black flash.
  lastSinkFrameNanoseconds = now;
  if (sourceClientCount <= 0) {
    return nullptr;
  }
  return sourceStream.lock();
}

std::shared_ptr<mac::CMIOExtensionStream> ZovaVavoRiveRoutingState::admitBlackFrame(uint64_t now) {
  const std::lock_guard guard(lock);
  if (hasRecentSinkFrame(now, sinkRunning, lastSinkFrameNanoseconds) || sourceClientCount <= 0) {
    return nullptr;
  }
  return sourceStream.lock();
}

void ZovaVavoRiveRoutingState::setSourceStream(const std::shared_ptr<mac::CMIOExtensionStream>& stream) {
  const std::lock_guard guard(lock);
  sourceStream = stream;
}

void ZovaVavoRiveRoutingState::addSourceClient() {
  const std::lock_guard guard(lock);
  ++sourceClientCount;
}

void ZovaVavoRiveRoutingState::removeSourceClient() {
  const std::lock_guard guard(lock);
  if (sourceClientCount >= 1) {
    --sourceClientCount;
  }
}

int64_t ZovaVavoRiveRoutingState::currentSourceClientCount() const {
  const std::lock_guard guard(lock);
  return sourceClientCount;
}

void ZovaVavoRiveRoutingState::setSinkRunning(bool running) {
  const std::lock_guard guard(lock);
  sinkRunning = running;
  // 0 means no frame yet: 0 - 1 wraps to the largest value, which is never below now, so black
  // frames pass until the new session delivers.
  lastSinkFrameNanoseconds = 0;
}

ZovaVavoRiveRoutingState::SinkActivity ZovaVavoRiveRoutingState::currentSinkActivity() const {
  const std::lock_guard guard(lock);
  return {sinkRunning, lastSinkFrameNanoseconds};
}

}  // namespace kestro
