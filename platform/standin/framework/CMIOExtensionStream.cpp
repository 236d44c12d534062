/*
 * Forms the stream object that an extension's source talks to, and passes nearly all its work to a
 * shared StreamCore. Samples sent go to the core's clients, and consume requests are counted,
 * wrapped in a ConsumeRequest and routed to the client that should answer. The core is shared
 * because a pending request holds it too, and so can outlive the stream object.
 */
#include <mac/CMIOExtension.h>

#include "ConsumeRequest.h"
#include "ConsumeRequestTally.h"
#include "StreamImpl.h"
#include "StreamCore.h"

namespace mac {

using standin::framework::ConsumeRequest;
using standin::framework::FrameworkErrorCode;
using standin::framework::StreamCore;

// The name is copied into Impl rather than moved, because the core, built later in the same list,
// needs it as well.
CMIOExtensionStream::CMIOExtensionStream(std::string localizedName, std::shared_ptr<NSUUID> streamID,
                                         CMIOExtensionStreamDirection direction, CMIOExtensionStreamClockType clockType,
                                         CMIOExtensionStreamSource* source)
    : impl_(std::make_unique<Impl>(Impl{localizedName, std::move(streamID), direction, clockType, source,
                                        std::make_shared<StreamCore>(localizedName, direction)})) {}

CMIOExtensionStream::~CMIOExtensionStream() = default;

std::string CMIOExtensionStream::localizedName() const { return impl_->localizedName; }
std::shared_ptr<NSUUID> CMIOExtensionStream::streamID() const { return impl_->streamID; }
CMIOExtensionStreamDirection CMIOExtensionStream::direction() const { return impl_->direction; }
CMIOExtensionStreamClockType CMIOExtensionStream::clockType() const { return impl_->clockType; }
CMIOExtensionStreamSource* CMIOExtensionStream::source() const { return impl_->source; }

void CMIOExtensionStream::sendSampleBuffer(CMSampleBufferRef sampleBuffer,
                                           CMIOExtensionStreamDiscontinuityFlags discontinuity,
                                           uint64_t hostTimeInNanoseconds) {
  // Nothing to deliver; a sink stream has no readers.
  if (sampleBuffer == nullptr) {
    return;
  }
  impl_->core->clients().deliver(sampleBuffer, discontinuity, hostTimeInNanoseconds);
}

void CMIOExtensionStream::consumeSampleBufferFromClient(const std::shared_ptr<CMIOExtensionClient>& client,
                                                        ConsumeCompletion completionHandler) {
  // Without a handler there is nobody to answer, so the call returns before it is counted.
  if (!completionHandler) {
    return;
  }
  impl_->core->countConsumeRequest();
  standin::framework::tallyConsumeRequest();
  // Made before the client is checked, so that the failure below reaches the handler through the
  // request: on the completion queue, not inside this call. A request without a client has
  // therefore been counted already.
  auto request = std::make_shared<ConsumeRequest>(impl_->core, client, std::move(completionHandler));
  if (!client) {
    request->fail(FrameworkErrorCode::InvalidArgument, "A consume request needs a client.");
    return;
  }
  // Should the request be dropped on its way, its destructor still answers the handler with an
  // error.
  impl_->core->clients().route(request);
}

void CMIOExtensionStream::notifyScheduledOutputChanged(
    const std::shared_ptr<CMIOExtensionScheduledOutput>& scheduledOutput) {
  if (!scheduledOutput) {
    return;
  }
  impl_->core->recordScheduledOutput(scheduledOutput->sequenceNumber(), scheduledOutput->hostTimeInNanoseconds());
}

std::vector<std::shared_ptr<CMIOExtensionClient>> CMIOExtensionStream::streamingClients() const {
  return impl_->core->clients().streamingClients();
}

}  // namespace mac
