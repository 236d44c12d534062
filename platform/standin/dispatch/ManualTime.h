// Lets the timer scheduler move manual time while it walks due deadlines.
#pragma once

#include <cstdint>

namespace standin::detail {

// Sets manual time to `nanoseconds` unless it is already later.
void moveManualTimeForwardTo(uint64_t nanoseconds);

}  // namespace standin::detail
