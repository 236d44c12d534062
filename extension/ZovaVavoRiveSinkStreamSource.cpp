/*
 * Pulls frames from the authorized client one request at a time and hands them to the routing
 * state. Framework calls enter through dispatch_sync, and each answer to a request hops onto the
 * same queue, where the client, the session and the loop's next step are handled. A start needs an
 * authorization before it, since startSteps takes the client stored then. From there
 * consumeNextSample leads to process, which asks the session whether to forward, announce and
 * request again, at once or through requestAfterPause. Stopping cancels no request; it changes the
 * session number, and late answers are recognized by the old one.
 */
#include "ZovaVavoRiveSinkStreamSource.h"

#include "CFReference.h"
#include "KestroStreamContract.h"
#include "ZovaVavoRiveDispatch.h"
#include "ZovaVavoRivePropertyObjects.h"
#include "ZovaVavoRiveStreamFormat.h"

namespace kestro {

ZovaVavoRiveSinkStreamSource::ZovaVavoRiveSinkStreamSource(std::shared_ptr<ZovaVavoRiveRoutingState> sharedRoutingState)
    : formats_(makeStreamFormats()),
      routingState(std::move(sharedRoutingState)),
      queue(makeUserInteractiveQueue(sinkQueueLabel)) {}

const std::shared_ptr<mac::CMIOExtensionStream>& ZovaVavoRiveSinkStreamSource::stream() {
  // Built on the first call, with this object as its source. Later calls return the same stream,
  // which the consume loop and announceOutput also go through.
  if (!stream_) {
    stream_ = std::make_shared<mac::CMIOExtensionStream>(sinkStreamName, sinkStreamID(),
                                                         mac::CMIOExtensionStreamDirectionSink,
                                                         mac::CMIOExtensionStreamClockTypeHostTime, this);
  }
  return stream_;
}

const mac::CMIOExtensionStreamFormatList& ZovaVavoRiveSinkStreamSource::formats() { return formats_; }

mac::CMIOExtensionPropertySet ZovaVavoRiveSinkStreamSource::availableProperties() {
  return streamAvailableProperties(StreamRole::Sink);
}

std::shared_ptr<mac::CMIOExtensionStreamProperties> ZovaVavoRiveSinkStreamSource::streamPropertiesForProperties(
    const mac::CMIOExtensionPropertySet& properties, mac::NSErrorSlot /*error*/) {
  // Relaxed order is enough: the index stands alone, and no other data is published through it.
  return makeStreamProperties(
      answerStreamProperties(StreamRole::Sink, properties, activeFormatIndex.load(std::memory_order_relaxed)));
}

bool ZovaVavoRiveSinkStreamSource::setStreamProperties(
    const std::shared_ptr<mac::CMIOExtensionStreamProperties>& streamProperties, mac::NSErrorSlot error) {
  return applyStreamProperties(streamProperties, activeFormatIndex, error);
}

bool ZovaVavoRiveSinkStreamSource::authorizedToStartStreamForClient(
    const std::shared_ptr<mac::CMIOExtensionClient>& client) {
  // Waits for the queue, so the client is in place before the caller learns that it may start. A
  // further authorization before the start replaces this one.
  dispatch_sync(queue, [&] { authorizedClient = client; });
  return true;
}

bool ZovaVavoRiveSinkStreamSource::startStreamAndReturnError(mac::NSErrorSlot /*error*/) {
  // Returns once the session is counted and, when one begins, its first request is made. The
  // result is true also when startSteps changed nothing. Like the other dispatch_sync calls here,
  // this must not run on the queue itself, where it would wait for itself.
  dispatch_sync(queue, [this] { startSteps(); });
  return true;
}

bool ZovaVavoRiveSinkStreamSource::stopStreamAndReturnError(mac::NSErrorSlot /*error*/) {
  dispatch_sync(queue, [this] { stopSteps(); });
  return true;
}

std::shared_ptr<mac::CMIOExtensionClient> ZovaVavoRiveSinkStreamSource::currentAuthorizedClient() {
  Client client;
  // Copies the shared pointer on the queue, so the caller keeps its own reference even if
  // stopSteps resets the member right after.
  dispatch_sync(queue, [&] { client = authorizedClient; });
  return client;
}

int64_t ZovaVavoRiveSinkStreamSource::currentStreamingClientCount() {
  int64_t count = 0;
  dispatch_sync(queue, [&] { count = session.streamingClientCount(); });
  return count;
}

uint64_t ZovaVavoRiveSinkStreamSource::currentSessionID() {
  uint64_t sessionID = 0;
  dispatch_sync(queue, [&] { sessionID = session.sessionID(); });
  return sessionID;
}

void ZovaVavoRiveSinkStreamSource::startSteps() {
  // Any other answer must not reach consumeNextSample: a second loop would then run beside the one
  // already going.
  if (session.start(authorizedClient != nullptr) != ZovaVavoRiveSinkSession::Change::Begin) {
    return;
  }
  routingState->setSinkRunning(true);
  // The loop keeps this client and session number; later authorizations do not move it.
  consumeNextSample(authorizedClient, session.sessionID());
}

void ZovaVavoRiveSinkStreamSource::stopSteps() {
  // While the session does not end, the loop, the client and the running flag stay as they are.
  if (session.stop() != ZovaVavoRiveSinkSession::Change::End) {
    return;
  }
  // The next session needs a new authorization; without one startSteps passes false to the
  // session. Requests under way hold their own copy of the client.
  authorizedClient.reset();
  routingState->setSinkRunning(false);
}

void ZovaVavoRiveSinkStreamSource::consumeNextSample(const Client& client, uint64_t sessionNumber) {
  // A weak reference, because a handler holding a strong one would keep this source alive until
  // the platform answers the request.
  std::weak_ptr<ZovaVavoRiveSinkStreamSource> weak = weakSelf<ZovaVavoRiveSinkStreamSource>();
  stream()->consumeSampleBufferFromClient(
      client, [weak, sessionNumber, client](CMSampleBufferRef sampleBuffer, uint64_t sequenceNumber,
                                            mac::CMIOExtensionStreamDiscontinuityFlags /*discontinuity*/,
                                            bool /*hasMoreSampleBuffers*/, std::shared_ptr<mac::NSError> error) {
        auto self = weak.lock();
        if (!self) {
          return;
        }
        // Our own reference, so the buffer outlives the hop onto the queue.
        auto buffer =
            std::make_shared<CFReference<CMSampleBufferRef>>(CFReference<CMSampleBufferRef>::retain(sampleBuffer));
        const bool hasError = error != nullptr;
        // The block takes the weak reference, not self, and locks it again, since the source can
        // go away while the block waits. The error is reduced to a flag before the hop because
        // process needs no more of it.
        dispatch_async(self->queue, [weak, sessionNumber, buffer, sequenceNumber, hasError, client] {
          if (auto strong = weak.lock()) {
            strong->process(sessionNumber, buffer->get(), sequenceNumber, hasError, client);
          }
        });
      });
}

void ZovaVavoRiveSinkStreamSource::process(uint64_t sessionNumber, CMSampleBufferRef sampleBuffer,
                                           uint64_t sequenceNumber, bool hasError, const Client& client) {
  // Judged when the block runs, not when the platform answered, so a stop that got onto the queue
  // in between already counts. The buffer is null when the request brought nothing.
  const auto completion = session.complete(sessionNumber, sampleBuffer != nullptr, hasError);
  if (completion.forward) {
    routingState->forward(sampleBuffer);
  }
  // Separate from forwarding: the session decides the two independently, so neither may be nested
  // in the other.
  if (completion.announce) {
    announceOutput(sequenceNumber);
  }
  switch (completion.next) {
    case ZovaVavoRiveSinkSession::Next::RequestNow:
      // Passes on the request's own number, not session.sessionID(). After a stop and a new start
      // the old loop then stays stale instead of running on beside the new one.
      consumeNextSample(client, sessionNumber);
      break;
    case ZovaVavoRiveSinkSession::Next::RequestAfterPause:
      requestAfterPause(client, sessionNumber);
      break;
    case ZovaVavoRiveSinkSession::Next::End:
      break;
  }
}

void ZovaVavoRiveSinkStreamSource::requestAfterPause(const Client& client, uint64_t sessionNumber) {
  std::weak_ptr<ZovaVavoRiveSinkStreamSource> weak = weakSelf<ZovaVavoRiveSinkStreamSource>();
  // The delay is 3,333,333 ns, about 3.3 ms, and the block lands on the session's queue. Nothing
  // cancels it, so the session is asked again when it fires: a stop during the pause ends the loop
  // here.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(ZovaVavoRiveSinkSession::idleRequestPause)),
                 queue, [weak, client, sessionNumber] {
                   auto self = weak.lock();
                   if (self && self->session.resumesAfterPause(sessionNumber)) {
                     self->consumeNextSample(client, sessionNumber);
                   }
                 });
}

void ZovaVavoRiveSinkStreamSource::announceOutput(uint64_t sequenceNumber) {
  // Pairs the sequence number the buffer came with and the uptime at this moment, not the buffer's
  // own time stamp.
  stream()->notifyScheduledOutputChanged(
      std::make_shared<mac::CMIOExtensionScheduledOutput>(sequenceNumber, uptimeNanoseconds()));
}

}  // namespace kestro
