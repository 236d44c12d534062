#include <CoreMedia/CoreMedia.h>
#include <StandIn/Clock.h>

#include "support/EntryPoint.h"

// The one host time clock; never created or destroyed by callers.
struct OpaqueCMClock {};

namespace {
constexpr OpaqueCMClock hostTimeClock{};
constexpr CMTimeScale kNanosecondsPerSecond = 1000000000;
}  // namespace

CMClockRef CMClockGetHostTimeClock() {
  standin::faults::enter<"CMClockGetHostTimeClock">();
  return &hostTimeClock;
}

CMTime CMClockGetTime(CMClockRef clock) {
  standin::faults::enter<"CMClockGetTime">();
  if (clock != &hostTimeClock) {
    return kCMTimeInvalid;
  }
  // Uptime stays far below 2^63 ns (292 years).
  return CMTime{static_cast<CMTimeValue>(standin::clock::nowNanoseconds()), kNanosecondsPerSecond, kCMTimeFlags_Valid,
                0};
}
