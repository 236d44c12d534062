#include "StreamEndpoint.h"

#include <StandIn/ExtensionClient.h>

#include <utility>

#include "framework/CrossProcessInterface.h"

namespace standin::ipc {

StreamEndpoint::StreamEndpoint(uint32_t handle, std::weak_ptr<Connection> connection, std::shared_ptr<LentFrames> lent)
    : handle_(handle), connection_(std::move(connection)), lent_(std::move(lent)) {}

void StreamEndpoint::deliverSample(uint64_t /*clientID*/, CMSampleBufferRef sample, uint32_t discontinuity,
                                   uint64_t hostTimeInNanoseconds, uint64_t sequenceNumber) {
  auto connection = connection_.lock();
  if (!connection || !mayLend(lent_->count(), lent_->countTogether())) {
    return;  // the reader holds enough: the newest frame is dropped
  }
  auto outgoing = lent_->lend(sample, handle_, hostTimeInNanoseconds, discontinuity);
  if (!outgoing) {
    return;
  }
  // Every frame dropped here leaves a gap in the numbers the reader sees.
  outgoing->message.sequenceNumber = sequenceNumber;
  // Called under the stream's client lock: a full socket drops the frame.
  if (!connection->send(outgoing->message, &outgoing->fd, 1, true)) {
    lent_->release(outgoing->message.token);
  }
}

void StreamEndpoint::answerConsumeRequest(const std::shared_ptr<framework::ConsumeRequest>& request, bool streaming) {
  if (!streaming) {
    request->fail(framework::FrameworkErrorCode::ClientNotStreaming,
                  "Client \"" + request->client()->impl().name + "\" is not streaming.");
    return;
  }
  Held<CMSampleBufferRef> sample;
  uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (!waiting_.empty()) {
      sample = std::move(waiting_.front());
      waiting_.pop_front();
    }
    generation = generation_;
  }
  if (!sample) {
    // Nothing waiting: nothing (or the knob's error), at once.
    request->completeEmpty();
    return;
  }
  request->complete(framework::RetainedSample::retain(sample.get()), nullptr, false);
  sample.reset();
  // Room for the next one.
  if (auto connection = connection_.lock()) {
    auto credit = makeMessage<CreditMessage>();
    credit.stream = handle_;
    credit.generation = generation;
    connection->post(credit);
  }
}

uint64_t StreamEndpoint::begin() {
  std::deque<Held<CMSampleBufferRef>> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(waiting_);
  accepting_ = true;
  return ++generation_;
}

void StreamEndpoint::end() {
  std::deque<Held<CMSampleBufferRef>> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(waiting_);
  accepting_ = false;
  ++generation_;
}

void StreamEndpoint::hold(Held<CMSampleBufferRef> sample) {
  Held<CMSampleBufferRef> replaced;
  std::lock_guard lock(mutex_);
  if (!accepting_ || waiting_.size() >= kMaxWaiting) {
    replaced = std::move(sample);
    return;
  }
  waiting_.push_back(std::move(sample));
}

}  // namespace standin::ipc
