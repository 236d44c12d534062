// When producer frames count as live, which holds back the black frames.
#include <gtest/gtest.h>

#include <cstdint>

#include "decisions/RecentSinkFrame.h"

namespace kestro {
namespace {

struct Case {
  const char* what;
  bool sinkRunning;
  uint64_t last;
  uint64_t now;
  bool recent;
};

// Fifty seconds in nanoseconds, so the cases can step a little to either side without reaching 0.
constexpr uint64_t kAt = 50'000'000'000;

class RecentSinkFrame : public ::testing::TestWithParam<Case> {};

TEST_P(RecentSinkFrame, Decides) {
  const Case& c = GetParam();
  EXPECT_EQ(hasRecentSinkFrame(c.now, c.sinkRunning, c.last), c.recent) << c.what;
}

// A frame is recent up to and including an age of 2 s, and only while the sink runs. A stamp later
// than `now` never counts, however small the lead. A `last` of 0 means that no frame has come, so
// it is not recent even when the clock also reads 0, whereas a frame at 1 is a real one. The last
// row puts the 2 s limit at the very end of the clock's range.
INSTANTIATE_TEST_SUITE_P(
    ExtensionBoundaries, RecentSinkFrame,
    ::testing::Values(Case{"same instant", true, kAt, kAt, true}, Case{"1 ns old", true, kAt, kAt + 1, true},
                      Case{"exactly 2 s old", true, kAt, kAt + 2'000'000'000, true},
                      Case{"2 s and 1 ns old", true, kAt, kAt + 2'000'000'001, false},
                      Case{"stamped 1 ns in the future", true, kAt + 1, kAt, false},
                      Case{"stamped far in the future", true, UINT64_MAX, kAt, false},
                      Case{"no frame yet", true, 0, kAt, false}, Case{"no frame, clock at 0", true, 0, 0, false},
                      Case{"frame at 1, now at 1", true, 1, 1, true},
                      Case{"sink stopped, frame 1 ms old", false, kAt, kAt + 1'000'000, false},
                      Case{"sink stopped, same instant", false, kAt, kAt, false},
                      Case{"huge clock, 2 s old", true, UINT64_MAX - 2'000'000'000, UINT64_MAX, true}));

}  // namespace
}  // namespace kestro
