/*
 * Pure checks on numbers and flags that touch no global state: configurations and frames are
 * compared with cameraFormat, and the answers steer frame submission and shutdown.
 */
#include "producer/ProducerRules.h"

#include <cctype>

#include "extension/KestroStreamContract.h"

namespace kestro::bridge {

bool ConfigMatchesContract(uint32_t width, uint32_t height, uint32_t fps, const std::string& pixelFormat) {
  std::string lower = pixelFormat;
  for (char& c : lower) {
    // The cast to unsigned char comes first because std::tolower is undefined for negative values
    // other than EOF.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // The words JavaScript uses for 'BGRA'.
  static_assert(cameraFormat.pixelFormat == pixelFormatBGRA);
  return width == static_cast<uint32_t>(cameraFormat.width) && height == static_cast<uint32_t>(cameraFormat.height) &&
         fps == static_cast<uint32_t>(cameraFormat.framesPerSecond) && (lower == "bgra" || lower == "bgra8");
}

bool FrameMatchesContract(uint32_t width, uint32_t height, uint32_t fps, size_t byteLength) {
  return width == static_cast<uint32_t>(cameraFormat.width) && height == static_cast<uint32_t>(cameraFormat.height) &&
         fps == static_cast<uint32_t>(cameraFormat.framesPerSecond) && byteLength == cameraFormat.frameBytes();
}

FrameVerdict JudgeFrame(bool streamRunning, bool fitsContract, bool lockHeld) {
  if (!streamRunning) {
    return FrameVerdict::Drop;
  }
  if (!fitsContract) {
    return FrameVerdict::OutsideContract;
  }
  // Without the lock the answer is never Submit, so PushFrameBehindControlCall can rely on Judged
  // returning a result.
  return lockHeld ? FrameVerdict::Submit : FrameVerdict::Drop;
}

bool QueueAcceptsFrame(int32_t count, int32_t capacity, bool sampleInFlight) {
  // An empty queue is not enough: a sample already dequeued but not yet reported taken still
  // blocks the next one.
  return capacity >= 1 && count == 0 && !sampleInFlight;
}

bool ShutdownClosesSink(const void* ending, const void* owner, size_t environmentsLeft) {
  // The null test keeps a closed connection, which has no owner, from matching a null `ending`.
  return environmentsLeft == 0 || (owner != nullptr && owner == ending);
}

}  // namespace kestro::bridge
