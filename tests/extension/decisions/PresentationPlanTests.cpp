// How a frame's presentation time goes out after the one sent last.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "decisions/SampleTiming.h"

namespace kestro {
namespace {

constexpr uint64_t kLast = 90'000'000'000;
constexpr uint64_t kPeriod = 33'333'333;  // 1/30 s in whole nanoseconds

struct Case {
  const char* what;
  std::optional<uint64_t> presentation;
  std::optional<uint64_t> lastSent;
  PresentationPlan::Kind kind;
  std::optional<uint64_t> sentAt;
};

TEST(PresentationPlan, KeepsOrderForALittleEarlierAndMarksAJumpForMore) {
  const Case cases[] = {
      {"first of a run", kLast - 5 * kPeriod, std::nullopt, PresentationPlan::AsItIs, kLast - 5 * kPeriod},
      {"later", kLast + kPeriod, kLast, PresentationPlan::AsItIs, kLast + kPeriod},
      {"the same time", kLast, kLast, PresentationPlan::AsItIs, kLast},
      {"no time of its own", std::nullopt, kLast, PresentationPlan::AsItIs, std::nullopt},
      {"1 ns earlier", kLast - 1, kLast, PresentationPlan::JustAfterTheLast, kLast + 1},
      {"a period earlier", kLast - kPeriod, kLast, PresentationPlan::JustAfterTheLast, kLast + 1},
      {"more than a period earlier", kLast - kPeriod - 1, kLast, PresentationPlan::TimeDiscontinuity,
       kLast - kPeriod - 1},
      {"far behind a frame stamped ahead", 1'000, kLast, PresentationPlan::TimeDiscontinuity, 1'000},
  };
  for (const Case& c : cases) {
    const PresentationPlan plan = planPresentation(c.presentation, c.lastSent);
    EXPECT_EQ(plan.kind, c.kind) << c.what;
    EXPECT_EQ(plan.presentation, c.sentAt) << c.what;
  }
}

TEST(PresentationPlan, OneFrameStampedAheadDoesNotDragTheFramesAfterIt) {
  // The old rule sent every later frame 1 ns after the one before until the
  // clock caught up; now the next frame jumps back to its own time.
  std::optional<uint64_t> last = kLast;
  const uint64_t ahead = kLast + 10'000'000'000;
  last = planPresentation(ahead, last).presentation;
  uint64_t stamp = kLast + kPeriod;
  const PresentationPlan back = planPresentation(stamp, last);
  EXPECT_EQ(back.kind, PresentationPlan::TimeDiscontinuity);
  last = back.presentation;
  for (int i = 0; i < 5; ++i) {
    stamp += kPeriod;
    const PresentationPlan next = planPresentation(stamp, last);
    EXPECT_EQ(next.kind, PresentationPlan::AsItIs);
    EXPECT_EQ(next.presentation, stamp);
    last = next.presentation;
  }
}

}  // namespace
}  // namespace kestro
