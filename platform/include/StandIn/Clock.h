// The one monotonic source behind the uptime clock, the host time clock,
// dispatch deadlines and timer sources. Tests can switch it to a manual clock
// and drive it; timers then fire only as the manual time passes their deadlines.
#pragma once

#include <cstdint>

namespace standin::clock {

uint64_t nowNanoseconds();
// Switch to manual time starting at `start` (must not be 0).
void useManual(uint64_t start);
// Back to the real monotonic clock.
void useReal();
bool isManual();
// Move manual time forward and fire what became due; returns after due timer
// events and dispatch_after blocks have been handed to their queues.
void advance(uint64_t nanoseconds);
void set(uint64_t nanoseconds);

}  // namespace standin::clock
