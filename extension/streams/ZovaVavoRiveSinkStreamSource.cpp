#include "streams/ZovaVavoRiveSinkStreamSource.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "CFReference.h"
#include "KestroStreamContract.h"
#include "decisions/ProducerAuthorization.h"
#include "decisions/SampleTiming.h"
#include "streams/Dispatch.h"
#include "streams/PropertyObjects.h"
#include "streams/StreamFormat.h"

namespace kestro {

ZovaVavoRiveSinkStreamSource::ZovaVavoRiveSinkStreamSource(std::shared_ptr<ZovaVavoRiveRoutingState> sharedRoutingState)
    : formats_(makeStreamFormats()),
      routingState(std::move(sharedRoutingState)),
      queue(makeUserInteractiveQueue(sinkQueueLabel)) {}

const std::shared_ptr<mac::CMIOExtensionStream>& ZovaVavoRiveSinkStreamSource::stream() {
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
  return makeStreamProperties(
      answerStreamProperties(StreamRole::Sink, properties, activeFormatIndex.load(std::memory_order_relaxed)));
}

bool ZovaVavoRiveSinkStreamSource::setStreamProperties(
    const std::shared_ptr<mac::CMIOExtensionStreamProperties>& streamProperties, mac::NSErrorSlot error) {
  return applyStreamProperties(streamProperties, activeFormatIndex, error);
}

bool ZovaVavoRiveSinkStreamSource::authorizedToStartStreamForClient(
    const std::shared_ptr<mac::CMIOExtensionClient>& client) {
  // Any other program that starts the sink would write into the camera.
  if (!client || !isOurApplication(*client)) {
    return false;
  }
  dispatch_sync(queue, [&] { authorizedClient = client; });
  return true;
}

bool ZovaVavoRiveSinkStreamSource::startStreamAndReturnError(mac::NSErrorSlot /*error*/) {
  dispatch_sync(queue, [this] { startSteps(); });
  return true;
}

bool ZovaVavoRiveSinkStreamSource::stopStreamAndReturnError(mac::NSErrorSlot /*error*/) {
  dispatch_sync(queue, [this] { stopSteps(); });
  return true;
}

std::shared_ptr<mac::CMIOExtensionClient> ZovaVavoRiveSinkStreamSource::currentAuthorizedClient() {
  Client client;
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

namespace {

bool isAmong(const std::shared_ptr<mac::CMIOExtensionClient>& client,
             const std::vector<std::shared_ptr<mac::CMIOExtensionClient>>& clients) {
  return client && std::any_of(clients.begin(), clients.end(),
                               [&](const auto& other) { return other && other->isSameClient(*client); });
}

}  // namespace

void ZovaVavoRiveSinkStreamSource::startSteps() {
  const auto change = session.start(authorizedClient != nullptr);
  if (change != ZovaVavoRiveSinkSession::Change::Begin) {
    // A later start may bring the first client that streams.
    if (loopClient) {
      followStreamingClients();
    }
    return;
  }
  routingState->setSinkRunning(true);
  loopClient = authorizedClient;
  followStreamingClients();
  schedule.begin(uptimeNanoseconds());
  consumeNextSample(session.sessionID());
}

void ZovaVavoRiveSinkStreamSource::stopSteps() {
  if (session.stop() != ZovaVavoRiveSinkSession::Change::End) {
    if (loopClient) {
      followStreamingClients();
    }
    return;
  }
  authorizedClient.reset();
  loopClient.reset();
  routingState->setSinkRunning(false);
}

void ZovaVavoRiveSinkStreamSource::followStreamingClients() {
  const auto streaming = stream()->streamingClients();
  if (isAmong(loopClient, streaming)) {
    return;
  }
  for (const auto& client : streaming) {
    if (client && isOurApplication(*client)) {
      loopClient = client;
      return;
    }
  }
  // None streams yet: keep asking the one we have.
}

void ZovaVavoRiveSinkStreamSource::consumeNextSample(uint64_t sessionNumber) {
  std::weak_ptr<ZovaVavoRiveSinkStreamSource> weak = weakSelf<ZovaVavoRiveSinkStreamSource>();
  const Client client = loopClient;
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
        dispatch_async(self->queue, [weak, sessionNumber, buffer, sequenceNumber, hasError, client] {
          if (auto strong = weak.lock()) {
            strong->process(sessionNumber, buffer->get(), sequenceNumber, hasError, client);
          }
        });
      });
}

void ZovaVavoRiveSinkStreamSource::process(uint64_t sessionNumber, CMSampleBufferRef sampleBuffer,
                                           uint64_t sequenceNumber, bool hasError, const Client& client) {
  const auto completion = session.complete(sessionNumber, sampleBuffer != nullptr);
  if (completion.forward) {
    routingState->forward(sampleBuffer);
  }
  if (completion.announce) {
    announceOutput(sequenceNumber);
  }
  if (completion.next == ZovaVavoRiveSinkSession::Next::End) {
    return;
  }
  const uint64_t now = uptimeNanoseconds();
  uint64_t pause = 0;
  if (sampleBuffer != nullptr) {
    pause = schedule.afterFrame(now, presentationNanoseconds(sampleBuffer));
  }
  if (hasError) {
    // The client may have stopped: then the loop moves to one that streams
    // and asks it at once.
    followStreamingClients();
    pause = schedule.afterError(now);
    if (loopClient && client && !loopClient->isSameClient(*client)) {
      pause = 0;
    }
  } else if (sampleBuffer == nullptr) {
    pause = schedule.afterEmpty(now);
  }
  if (pause == 0) {
    consumeNextSample(sessionNumber);
  } else {
    requestAfter(pause, sessionNumber);
  }
}

void ZovaVavoRiveSinkStreamSource::requestAfter(uint64_t pause, uint64_t sessionNumber) {
  std::weak_ptr<ZovaVavoRiveSinkStreamSource> weak = weakSelf<ZovaVavoRiveSinkStreamSource>();
  const uint64_t serial = ++pauseSerial;
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(pause)), queue,
                 [weak, serial, sessionNumber] {
                   auto self = weak.lock();
                   if (self && self->pauseSerial == serial && self->session.resumes(sessionNumber)) {
                     self->consumeNextSample(sessionNumber);
                   }
                 });
}

void ZovaVavoRiveSinkStreamSource::announceOutput(uint64_t sequenceNumber) {
  stream()->notifyScheduledOutputChanged(
      std::make_shared<mac::CMIOExtensionScheduledOutput>(sequenceNumber, uptimeNanoseconds()));
}

}  // namespace kestro
