// Whether the producer's frames count as live, which holds back the source
// stream's black frames: the sink runs and its latest frame is at most 2 s old.
#pragma once

#include <cstdint>

namespace kestro {

inline constexpr uint64_t recentSinkFrameWindow = 2'000'000'000;

// The latest frame is neither missing (0), nor later than now, nor more than
// the window old; now and the frame's time in uptime nanoseconds.
constexpr bool hasRecentSinkFrame(uint64_t now, bool sinkRunning, uint64_t lastSinkFrameNanoseconds) {
  // One wrapping comparison rejects both 0 and a time stamp later than now.
  return sinkRunning && lastSinkFrameNanoseconds - 1 < now && now - lastSinkFrameNanoseconds <= recentSinkFrameWindow;
}

}  // namespace kestro
