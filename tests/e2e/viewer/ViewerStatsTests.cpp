/*
 * Feeds hand-made frames to ViewerStats and checks the counts, rates, gaps and latencies it
 * reports. Each test builds the object at time 0, calls add with an arrival time, an optional time
 * stamp and sometimes a sequence number, and then reads the result. A call to tick reports the
 * window since the tick before and opens the next, while total covers the whole run. The test
 * supplies the times itself, in nanoseconds, so no real clock is involved and the expected figures
 * are exact.
 */
#include <gtest/gtest.h>

#include "ViewerStats.h"

namespace kestro::viewer {
namespace {

constexpr uint64_t kMs = 1'000'000;

FrameFacts black() { return {FrameKind::Black, std::nullopt, std::nullopt}; }
FrameFacts producer(std::optional<uint32_t> number = std::nullopt, std::optional<bool> exact = std::nullopt) {
  return {FrameKind::Producer, number, exact};
}

TEST(ViewerStats, CountsKindsRateAndTheLongestGap) {
  ViewerStats stats(0);
  stats.add(black(), 10 * kMs, std::nullopt);
  stats.add(black(), 43 * kMs, std::nullopt);
  stats.add(producer(), 143 * kMs, 140 * kMs);  // the 100 ms gap
  stats.add({FrameKind::Malformed, {}, {}}, 176 * kMs, std::nullopt);
  const Counts total = stats.total(1000 * kMs);
  EXPECT_EQ(total.frames, 4u);
  EXPECT_EQ(total.black, 2u);
  EXPECT_EQ(total.producer, 1u);
  EXPECT_EQ(total.malformed, 1u);
  // Four frames over the 1000 ms from construction to this reading, not over the 166 ms between
  // the first and the last frame.
  EXPECT_DOUBLE_EQ(total.fps, 4.0);
  // The 824 ms between the last frame at 176 ms and the reading at 1000 ms are not a gap, because
  // only the time from one frame to the next counts. A malformed frame ends a gap like the others.
  EXPECT_DOUBLE_EQ(total.longestGapMs, 100.0);
}

TEST(ViewerStats, LatencyOfProducerFramesOnlyByNearestRank) {
  ViewerStats stats(0);
  for (uint64_t i = 1; i <= 100; ++i) {
    stats.add(producer(), i * 1000 * kMs, i * 1000 * kMs - i * kMs);  // latency i ms
  }
  stats.add(black(), 200'000 * kMs, 0);  // a black frame's time stamp is not a latency
  const auto latency = stats.total(200'000 * kMs).latency;
  ASSERT_TRUE(latency);
  // With the samples 1 to 100 the nearest rank is the 50th value itself. Interpolating between
  // neighbours would give 50.5.
  EXPECT_DOUBLE_EQ(latency->p50Ms, 50.0);
  EXPECT_DOUBLE_EQ(latency->p99Ms, 99.0);
  EXPECT_DOUBLE_EQ(latency->maxMs, 100.0);

  // Without a producer frame there is no latency at all, which keeps it apart from a latency of 0
  // ms.
  ViewerStats onlyBlack(0);
  onlyBlack.add(black(), kMs, 0);
  EXPECT_FALSE(onlyBlack.total(2 * kMs).latency);
}

TEST(ViewerStats, FramesMissedAreTheGapsInTheCamerasSequenceNumbers) {
  ViewerStats stats(0);
  uint64_t t = 0;
  // The first frame seen starts the count; 4 and 5, then 7 to 9 went missing;
  // a frame without a number (0) counts nothing and breaks no run.
  for (uint64_t sequence : {3, 6, 0, 10, 11}) {
    stats.add(black(), t += kMs, std::nullopt, sequence);
    if (sequence == 6) {
      EXPECT_EQ(stats.tick(t).missed, 2u);
    }
  }
  // Only 7, 8 and 9: the tick inside the loop closed the window with 4 and 5. The last number, 6,
  // must outlive that tick, or the gap up to 10 would be lost.
  EXPECT_EQ(stats.tick(t).missed, 3u);
  EXPECT_EQ(stats.total(t).missed, 5u);

  ViewerStats unnumbered(0);
  unnumbered.add(black(), kMs, std::nullopt);
  unnumbered.add(black(), 2 * kMs, std::nullopt);
  EXPECT_EQ(unnumbered.total(2 * kMs).missed, 0u);
}

TEST(ViewerStats, PatternNumbersInOrderSkippedRepeatedAndMismatched) {
  ViewerStats stats(0);
  uint64_t t = 0;
  // Each number is measured against the highest so far, not the one before. After 1, 2, 5, 5, 4
  // the 6 follows 5 and skips nothing; measured against the late 4 it would add 5 as a third
  // skipped number.
  for (auto [number, exact] :
       std::vector<std::pair<uint32_t, bool>>{{1, true}, {2, true}, {5, true}, {5, true}, {4, false}, {6, true}}) {
    stats.add(producer(number, exact), t += kMs, std::nullopt);
  }
  const Counts total = stats.total(t);
  EXPECT_EQ(total.patternFrames, 6u);
  EXPECT_EQ(total.numbersSkipped, 2u);  // 3 and 4 before 5; the late 4 fills none
  EXPECT_EQ(total.outOfOrder, 2u);      // 5 again, then 4
  EXPECT_EQ(total.patternMismatches, 1u);
  EXPECT_EQ(total.firstNumber, 1u);
  EXPECT_EQ(total.lastNumber, 6u);
}

TEST(ViewerStats, CountsTimeStampsThatGoBackwardsAcrossKinds) {
  ViewerStats stats(0);
  // Black at 100, a producer frame stamped 90 (backwards), then 120, black at
  // 120 (equal: not backwards), one without a stamp, and black at 110.
  stats.add(black(), 101 * kMs, 100 * kMs);
  stats.add(producer(), 102 * kMs, 90 * kMs);
  stats.add(producer(), 121 * kMs, 120 * kMs);
  stats.add(black(), 122 * kMs, 120 * kMs);
  stats.add(black(), 123 * kMs, std::nullopt);
  stats.add(black(), 124 * kMs, 110 * kMs);
  const Counts window = stats.tick(200 * kMs);
  EXPECT_EQ(window.timeStampsBackwards, 2u);
  EXPECT_EQ(stats.total(200 * kMs).timeStampsBackwards, 2u);
  // 130 is later than every stamp before it, so the new window stays at 0.
  stats.add(black(), 201 * kMs, 130 * kMs);
  EXPECT_EQ(stats.tick(300 * kMs).timeStampsBackwards, 0u);
}

TEST(ViewerStats, ATickCoversItsWindowAndStartsAnother) {
  ViewerStats stats(0);
  for (uint64_t i = 1; i <= 30; ++i) {
    stats.add(black(), i * 33 * kMs, std::nullopt);
  }
  const Counts first = stats.tick(1000 * kMs);
  EXPECT_EQ(first.frames, 30u);
  EXPECT_DOUBLE_EQ(first.fps, 30.0);
  stats.add(producer(9), 1500 * kMs, 1499 * kMs);
  stats.add(producer(10), 1600 * kMs, 1599 * kMs);
  const Counts second = stats.tick(2000 * kMs);
  EXPECT_EQ(second.firstNumber, 9u);
  EXPECT_EQ(second.frames, 2u);
  EXPECT_EQ(second.black, 0u);
  // The last frame of the first window came at 30 * 33 = 990 ms and the next at 1500 ms. The time
  // of the last frame therefore has to survive a tick, although the counts start again.
  EXPECT_DOUBLE_EQ(second.longestGapMs, 510.0);  // from the last frame of the window before
  EXPECT_EQ(stats.total(2000 * kMs).frames, 32u);
}

TEST(ViewerStats, FramesTakenFromAFullQueueCountInTheirWindowAndTheRun) {
  ViewerStats stats(0);
  stats.add(black(), kMs, std::nullopt);
  stats.tookFromFullQueue();
  stats.add(black(), 2 * kMs, std::nullopt);
  stats.tookFromFullQueue();
  EXPECT_EQ(stats.tick(1000 * kMs).fromFullQueue, 2u);
  stats.add(black(), 1001 * kMs, std::nullopt);
  EXPECT_EQ(stats.tick(2000 * kMs).fromFullQueue, 0u);
  EXPECT_EQ(stats.total(2000 * kMs).fromFullQueue, 2u);
}

}  // namespace
}  // namespace kestro::viewer
