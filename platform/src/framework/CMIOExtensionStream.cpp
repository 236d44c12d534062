/*
 * Passes sample buffers and consume requests to the client set of a StreamCore, which is made with
 * the stream and lives behind a shared pointer. Buffers go out through deliver, while a client's
 * wish to consume is wrapped in a ConsumeRequest that takes over the completion handler and is
 * routed through the same set.
 */
#include <CoreMediaIO/CMIOExtension.h>

#include "ConsumeRequest.h"
#include "StreamCore.h"

namespace mac {

using standin::framework::ConsumeRequest;
using standin::framework::FrameworkErrorCode;
using standin::framework::StreamCore;

// The core is built from the members because the localizedName parameter has already been moved
// from. Members initialise in declaration order, so core_ has to stay declared after
// localizedName_ and direction_.
CMIOExtensionStream::CMIOExtensionStream(std::string localizedName, std::shared_ptr<NSUUID> streamID,
                                         CMIOExtensionStreamDirection direction, CMIOExtensionStreamClockType clockType,
                                         CMIOExtensionStreamSource* source)
    : localizedName_(std::move(localizedName)),
      streamID_(std::move(streamID)),
      direction_(direction),
      clockType_(clockType),
      source_(source),
      core_(std::make_shared<StreamCore>(localizedName_, direction_)) {}

CMIOExtensionStream::~CMIOExtensionStream() = default;

void CMIOExtensionStream::sendSampleBuffer(CMSampleBufferRef sampleBuffer,
                                           CMIOExtensionStreamDiscontinuityFlags discontinuity,
                                           uint64_t hostTimeInNanoseconds) {
  // Nothing to deliver; a sink stream has no readers.
  if (sampleBuffer == nullptr) {
    return;
  }
  core_->clients().deliver(sampleBuffer, discontinuity, hostTimeInNanoseconds);
}

void CMIOExtensionStream::consumeSampleBufferFromClient(const std::shared_ptr<CMIOExtensionClient>& client,
                                                        ConsumeCompletion completionHandler) {
  // Without a handler there is nobody to answer, so the call ends before it is counted.
  if (!completionHandler) {
    return;
  }
  // Counted ahead of the client check, so a request that fails for want of a client counts too.
  core_->countConsumeRequest();
  auto request = std::make_shared<ConsumeRequest>(core_, client, std::move(completionHandler));
  if (!client) {
    request->fail(FrameworkErrorCode::InvalidArgument, "A consume request needs a client.");
    return;
  }
  core_->clients().route(request);
}

void CMIOExtensionStream::notifyScheduledOutputChanged(
    const std::shared_ptr<CMIOExtensionScheduledOutput>& scheduledOutput) {
  if (!scheduledOutput) {
    return;
  }
  core_->recordScheduledOutput(scheduledOutput->sequenceNumber(), scheduledOutput->hostTimeInNanoseconds());
}

std::vector<std::shared_ptr<CMIOExtensionClient>> CMIOExtensionStream::streamingClients() const {
  return core_->clients().streamingClients();
}

}  // namespace mac
