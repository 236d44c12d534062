// The consume schedule against a driven clock: a simulated producer whose
// frames become available at set times, and a loop that asks when told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "decisions/ZovaVavoRiveConsumeSchedule.h"

namespace kestro {
namespace {

using Schedule = ZovaVavoRiveConsumeSchedule;
constexpr uint64_t kMs = 1'000'000;
// A thirtieth of a second in whole nanoseconds, rounded down.
constexpr uint64_t kPeriod = 33'333'333;
// What a request and its completion cost at the least: the loop never asks twice at one instant.
constexpr uint64_t kHop = 50'000;

// A frame can be taken from `available` on; `presentation` is the stamp handed to the schedule,
// and it lies earlier by the transit time.
struct Frame {
  uint64_t available;
  uint64_t presentation;
};

struct LoopRun {
  uint64_t requests = 0;
  std::vector<uint64_t> waits;  // from a frame's availability to its consumption
  std::vector<uint64_t> requestTimes;
};

// Plays the consume loop without sleeping: each turn makes one request at `now`, takes at most one
// frame, and moves the clock on by the pause the schedule returns. Frames must be sorted by
// availability, since only the next one is looked at. If two are waiting, the second is taken a
// turn later and its wait grows accordingly.
LoopRun simulate(const std::vector<Frame>& frames, uint64_t from, uint64_t until) {
  Schedule schedule;
  schedule.begin(from);
  LoopRun run;
  size_t next = 0;
  for (uint64_t now = from; now < until;) {
    ++run.requests;
    run.requestTimes.push_back(now);
    uint64_t pause = 0;
    if (next < frames.size() && frames[next].available <= now) {
      run.waits.push_back(now - frames[next].available);
      pause = schedule.afterFrame(now, frames[next].presentation);
      ++next;
    } else {
      pause = schedule.afterEmpty(now);
    }
    // The schedule may answer 0, and without the least step the clock would then stand still
    // between requests.
    now += std::max(pause, kHop);
  }
  return run;
}

// Counts from `from` up to but not including `until`, so neighbouring ranges share no request.
uint64_t countBetween(const LoopRun& run, uint64_t from, uint64_t until) {
  return static_cast<uint64_t>(std::count_if(run.requestTimes.begin(), run.requestTimes.end(),
                                             [&](uint64_t t) { return t >= from && t < until; }));
}

// Takes a copy because it sorts. The index is rounded down, and the values must not be empty,
// since size() - 1 would wrap around.
uint64_t percentile(std::vector<uint64_t> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Stamped when pushed, available `transit` later, with a little jitter.
std::vector<Frame> producer(uint64_t first, size_t count, uint64_t transit) {
  std::vector<Frame> frames;
  for (size_t i = 0; i < count; ++i) {
    // The jitter follows fixed cycles of three and five frames, so every run is the same. It adds
    // at most 0.4 ms to the stamp and 0.6 ms to the transit, far below a period, which keeps the
    // frames in order.
    const uint64_t stamp = first + i * kPeriod + (i % 3) * 200'000;
    frames.push_back({stamp + transit + (i % 5) * 150'000, stamp});
  }
  return frames;
}

TEST(ExtensionConsumeSchedule, FollowsAThirtyFrameProducerClosely) {
  const uint64_t start = 10'000 * kMs;
  const auto frames = producer(start + 5 * kMs, 300, 800'000);
  // The clock stops 1 ms after the last frame becomes available, so the size check below also
  // demands that this frame is taken within that time.
  const LoopRun run = simulate(frames, start, frames.back().available + kMs);
  ASSERT_EQ(run.waits.size(), frames.size());
  // Rounded up to whole seconds: 300 frames last about 9.97 s, which gives 10.
  const uint64_t seconds = (frames.back().available - start) / 1'000'000'000 + 1;
  EXPECT_LE(run.requests / seconds, 400u) << "requests a second at 30 fps";
  // Skip the frames it learns the cadence from.
  const std::vector<uint64_t> steady(run.waits.begin() + 10, run.waits.end());
  EXPECT_LE(percentile(steady, 0.5), 500'000u);
  EXPECT_LE(*std::max_element(steady.begin(), steady.end()), Schedule::idlePause);
}

TEST(ExtensionConsumeSchedule, IdleProducerBacksOffToAFramePeriodAfterASecond) {
  const uint64_t start = 10'000 * kMs;
  // Nothing for three seconds, then one frame.
  const std::vector<Frame> frames{{start + 3'000 * kMs, start + 3'000 * kMs}};
  const LoopRun run = simulate(frames, start, start + 3'100 * kMs);
  // A tenth of a frame is about 3.33 ms, or some 300 requests in the first second; the limit
  // leaves a little room.
  EXPECT_LE(countBetween(run, start, start + 1'000 * kMs), 320u) << "at most a tenth of a frame apart";
  // A request each period makes about 30 in a second. Counting starts 100 ms after the idle second
  // is over and ends well before the frame at 3 s.
  EXPECT_LE(countBetween(run, start + 1'100 * kMs, start + 2'100 * kMs), 40u) << "idle for over a second";
  ASSERT_EQ(run.waits.size(), 1u);
  EXPECT_LE(run.waits.front(), Schedule::idleProducerPause) << "the first frame after the idle second";
}

TEST(ExtensionConsumeSchedule, FrameThatWaitedAsksAtOnceAndAFreshOneWaitsForTheNext) {
  Schedule schedule;
  uint64_t now = 10'000 * kMs;
  schedule.begin(now);
  // Five frames one period apart, each taken 1 ms after its stamp, teach the schedule its cadence.
  // The loop leaves `now` at the stamp due next.
  for (int i = 0; i < 5; ++i, now += kPeriod) {
    schedule.afterFrame(now + kMs, now);
  }
  ASSERT_EQ(schedule.period(), kPeriod);
  EXPECT_EQ(schedule.afterFrame(now + 20 * kMs, now), 0u) << "others may be queued behind a frame that waited";
  now += kPeriod;
  const uint64_t pause = schedule.afterFrame(now + kMs, now);
  EXPECT_GT(pause, 0u) << "a fresh frame: the next is a period away";
  EXPECT_LE(pause, Schedule::idlePause) << "never longer than the idle pause";
}

TEST(ExtensionConsumeSchedule, CadenceIsForgottenOnAJumpBackOrAGap) {
  for (const bool jumpBack : {true, false}) {
    SCOPED_TRACE(jumpBack ? "jump back" : "long gap");
    Schedule schedule;
    uint64_t stamp = 10'000 * kMs;
    schedule.begin(stamp);
    for (int i = 0; i < 5; ++i, stamp += kPeriod) {
      schedule.afterFrame(stamp + kMs, stamp);
    }
    ASSERT_TRUE(schedule.period());
    // The loop left `stamp` one period after the last frame sent. The new stamp is either ten
    // periods before that point or 300 ms, about nine periods, after it.
    const uint64_t next = jumpBack ? stamp - 10 * kPeriod : stamp + 300 * kMs;
    // The larger of the two keeps the clock itself moving forward: only the presentation time
    // jumps back.
    schedule.afterFrame(std::max(next, stamp) + kMs, next);
    EXPECT_FALSE(schedule.period());
  }
}

TEST(ExtensionConsumeSchedule, ErrorsBackOffFromTheIdlePauseToAHundredMilliseconds) {
  Schedule schedule;
  uint64_t now = 10'000 * kMs;
  schedule.begin(now);
  std::vector<uint64_t> pauses;
  for (int i = 0; i < 8; ++i) {
    pauses.push_back(schedule.afterError(now));
    now += pauses.back();
  }
  // Each error doubles the pause. The fifth doubling would give 106'666'656 ns, so from the sixth
  // error on the cap of 100 ms holds.
  const std::vector<uint64_t> expected{3'333'333,  6'666'666,   13'333'332,  26'666'664,
                                       53'333'328, 100'000'000, 100'000'000, 100'000'000};
  EXPECT_EQ(pauses, expected);
  schedule.afterFrame(now, now - kMs);
  EXPECT_EQ(schedule.afterError(now), Schedule::idlePause) << "back to the idle pause after a buffer";
}

}  // namespace
}  // namespace kestro
