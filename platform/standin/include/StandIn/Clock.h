// The one monotonic source behind the uptime clock, the host time clock,
// dispatch deadlines and timer sources. Tests can switch it to a manual clock
// and drive it; timers then fire only as the manual time passes their deadlines.
#pragma once

#include <cstdint>

namespace standin::clock {

uint64_t nowNanoseconds();
// Switch to manual time starting at `start` (must not be 0). Pending deadlines
// keep their values across a switch: switch before making timers.
void useManual(uint64_t start);
// Back to the real monotonic clock.
void useReal();
bool isManual();
// Move manual time forward (manual time only). Walks the due deadlines in
// order, one at a time: the clock stands at each deadline while its timer
// event or dispatch_after block is handed to its queue, and the walk waits
// until that work has run before the next, so a 33,333,333 ns timer yields 30
// runs per advance(1 s). It does not wait when the caller itself runs on a
// queue or the target is the held main queue; deadlines passing meanwhile
// coalesce into one event. Returns with the clock at now + nanoseconds.
void advance(uint64_t nanoseconds);
// Manual time to `nanoseconds` (not 0): forward as advance does, backward
// without firing anything; switches to manual time if needed.
void set(uint64_t nanoseconds);

}  // namespace standin::clock
