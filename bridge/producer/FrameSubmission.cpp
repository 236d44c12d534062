#include "producer/FrameSubmission.h"

#include <optional>

#include "addon/Messages.h"
#include "producer/FrameSample.h"
#include "producer/ProducerRules.h"
#include "producer/SinkConnection.h"

namespace kestro::bridge {
namespace {

constexpr OSStatus kQueueIsFull = -12773;

PushResult Dropped(PushOutcome outcome = PushOutcome::Dropped, std::string message = {}) {
  ++gFramesDropped;
  return {outcome, std::move(message)};
}

bool FitsContract(const FrameSubmission& frame) {
  return frame.data != nullptr && FrameMatchesContract(frame.width, frame.height, frame.fps, frame.byteLength);
}

PushResult OutsideContract() { return Dropped(PushOutcome::RangeError, "Frame must be 1280x720 BGRA at 30 fps."); }

// Drop or refuse as JudgeFrame says; none when the frame goes on.
std::optional<PushResult> Judged(const FrameSubmission& frame, bool lockHeld) {
  // A started stream has its queue; the check only keeps the calls below safe.
  const bool running = StreamRunning() && (!lockHeld || gSinkQueue);
  switch (JudgeFrame(running, FitsContract(frame), lockHeld)) {
    case FrameVerdict::Drop:
      return Dropped();
    case FrameVerdict::OutsideContract:
      return OutsideContract();
    case FrameVerdict::Submit:
      break;
  }
  return std::nullopt;
}

}  // namespace

PushResult PushFrameLocked(const FrameSubmission& frame) {
  if (std::optional<PushResult> judged = Judged(frame, true)) {
    return std::move(*judged);
  }
  const int32_t count = CMSimpleQueueGetCount(gSinkQueue.get());
  const int32_t capacity = CMSimpleQueueGetCapacity(gSinkQueue.get());
  if (!QueueAcceptsFrame(count, capacity, gInFlightSample.load(std::memory_order_acquire) != nullptr)) {
    // The new frame is the one dropped; whatever is queued stays.
    return Dropped();
  }

  FrameSample made = MakeFrameSample(frame.data);
  if (made.failure != FrameSampleFailure::None) {
    return Dropped(PushOutcome::Error, FrameSampleFailureMessage(made.failure, made.status));
  }
  // Marked before the enqueue: the consumer may take it the moment it is queued.
  gInFlightSample.store(made.sample.get(), std::memory_order_release);
  const OSStatus status = CMSimpleQueueEnqueue(gSinkQueue.get(), made.sample.get());
  if (status == noErr) {
    (void)made.sample.release();  // the queue's reference now
    ++gFramesReceived;
    return {PushOutcome::Queued, {}};
  }
  gInFlightSample.store(nullptr, std::memory_order_release);
  made.sample.reset();
  if (status == kQueueIsFull) {
    return Dropped();
  }
  return Dropped(PushOutcome::Error, OSStatusError("CMSimpleQueueEnqueue", status) + SinkDiagnosticsLocked());
}

PushResult PushFrameBehindControlCall(const FrameSubmission& frame) { return *Judged(frame, false); }

}  // namespace kestro::bridge
