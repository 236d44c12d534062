// The locked part of pushFrame: with the frame's arguments read and checked,
// decide whether the frame is queued or dropped, make its sample and enqueue
// it, keeping the one-sample-in-flight rule and the frame counters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestro::bridge {

struct FrameSubmission {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t fps = 0;
  const uint8_t* data = nullptr;
  size_t byteLength = 0;
};

enum class PushOutcome {
  Queued,
  Dropped,     // returns undefined
  RangeError,  // the frame is outside the contract
  Error,       // a platform failure
};

struct PushResult {
  PushOutcome outcome = PushOutcome::Dropped;
  std::string message;  // for RangeError and Error
};

// Caller holds gWriterMutex. Every call counts one frame received or dropped.
PushResult PushFrameLocked(const FrameSubmission& frame);

// A frame that came while a call that may wait on the platform held the lock:
// dropped and counted; while the stream runs, a frame outside the contract is
// refused as such, as it is under the lock.
PushResult PushFrameBehindControlCall(const FrameSubmission& frame);

}  // namespace kestro::bridge
