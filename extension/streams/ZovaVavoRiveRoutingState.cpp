#include "streams/ZovaVavoRiveRoutingState.h"

#include "KestroStreamContract.h"
#include "decisions/RecentSinkFrame.h"
#include "decisions/SampleTiming.h"
#include "streams/Dispatch.h"

namespace kestro {

ZovaVavoRiveRoutingState::ZovaVavoRiveRoutingState() : outputQueue(makeUserInteractiveQueue(outputQueueLabel)) {}

void ZovaVavoRiveRoutingState::forward(CMSampleBufferRef sampleBuffer) {
  dispatch_sync(outputQueue, [&] {
    const uint64_t now = uptimeNanoseconds();
    if (const Destination destination = admitForward(now); destination.stream) {
      send(destination, sampleBuffer, now);
    }
  });
}

void ZovaVavoRiveRoutingState::sendBlackFrame(CMSampleBufferRef sampleBuffer) {
  dispatch_sync(outputQueue, [&] {
    const uint64_t now = uptimeNanoseconds();
    if (const Destination destination = admitBlackFrame(now); destination.stream) {
      send(destination, sampleBuffer, now);
    }
  });
}

void ZovaVavoRiveRoutingState::send(const Destination& destination, CMSampleBufferRef sampleBuffer, uint64_t now) {
  if (destination.sourceRun != lastSentRun) {
    lastSentPresentation.reset();
    lastSentRun = destination.sourceRun;
  }
  const PresentationPlan plan = planPresentation(presentationNanoseconds(sampleBuffer), lastSentPresentation);
  if (plan.presentation) {
    lastSentPresentation = plan.presentation;
  }
  if (plan.kind == PresentationPlan::JustAfterTheLast) {
    if (const auto later = retimed(sampleBuffer, *plan.presentation)) {
      destination.stream->sendSampleBuffer(later.get(), mac::CMIOExtensionStreamDiscontinuityFlagNone, now);
      return;
    }
    // Not lost for want of a new wrapper: it goes out as it came, marked.
    retimeFailures.fetch_add(1, std::memory_order_relaxed);
    lastSentPresentation = presentationNanoseconds(sampleBuffer);
    destination.stream->sendSampleBuffer(sampleBuffer, mac::CMIOExtensionStreamDiscontinuityFlagTime, now);
    return;
  }
  destination.stream->sendSampleBuffer(sampleBuffer,
                                       plan.kind == PresentationPlan::TimeDiscontinuity
                                           ? mac::CMIOExtensionStreamDiscontinuityFlagTime
                                           : mac::CMIOExtensionStreamDiscontinuityFlagNone,
                                       now);
}

uint64_t ZovaVavoRiveRoutingState::failedRetimes() const { return retimeFailures.load(std::memory_order_relaxed); }

ZovaVavoRiveRoutingState::Destination ZovaVavoRiveRoutingState::destinationLocked() const {
  return {sourceStream.lock(), sourceRun};
}

ZovaVavoRiveRoutingState::Destination ZovaVavoRiveRoutingState::admitForward(uint64_t now) {
  const std::lock_guard guard(lock);
  // Recorded even when nobody reads, so a client that joins now sees no black flash.
  lastSinkFrameNanoseconds = now;
  if (sourceClientCount <= 0) {
    return {};
  }
  return destinationLocked();
}

ZovaVavoRiveRoutingState::Destination ZovaVavoRiveRoutingState::admitBlackFrame(uint64_t now) {
  const std::lock_guard guard(lock);
  if (hasRecentSinkFrame(now, sinkRunning, lastSinkFrameNanoseconds) || sourceClientCount <= 0) {
    return {};
  }
  return destinationLocked();
}

void ZovaVavoRiveRoutingState::setSourceStream(const std::shared_ptr<mac::CMIOExtensionStream>& stream) {
  const std::lock_guard guard(lock);
  sourceStream = stream;
}

void ZovaVavoRiveRoutingState::addSourceClient() {
  const std::lock_guard guard(lock);
  if (++sourceClientCount == 1) {
    ++sourceRun;
  }
}

void ZovaVavoRiveRoutingState::removeSourceClient() {
  const std::lock_guard guard(lock);
  if (sourceClientCount >= 1 && --sourceClientCount == 0) {
    ++sourceRun;
  }
}

int64_t ZovaVavoRiveRoutingState::currentSourceClientCount() const {
  const std::lock_guard guard(lock);
  return sourceClientCount;
}

void ZovaVavoRiveRoutingState::setSinkRunning(bool running) {
  const std::lock_guard guard(lock);
  sinkRunning = running;
  lastSinkFrameNanoseconds = 0;
}

ZovaVavoRiveRoutingState::SinkActivity ZovaVavoRiveRoutingState::currentSinkActivity() const {
  const std::lock_guard guard(lock);
  return {sinkRunning, lastSinkFrameNanoseconds};
}

}  // namespace kestro
