// dispatch_after: on its queue, at and not before the deadline.
#include <StandIn/Clock.h>
#include <dispatch/dispatch.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>

#include "DispatchTestSupport.h"

using namespace dispatchtest;
using standin::clock::advance;

using DispatchAfter = ManualClockTest;

// Tests delayed blocks under two clocks. With the manual clock, time moves only through `advance`,
// and a `flush` after each move gives a due block its chance to run before the result is read.
// With the real clock, the test polls for the recorded time and compares it with the deadline.
TEST_F(DispatchAfter, RunsOnItsQueueWhenTheClockReachesTheDeadline) {
  auto queue = dispatch_queue_create("test.after", DISPATCH_QUEUE_SERIAL);
  const uint64_t deadline = dispatch_time(DISPATCH_TIME_NOW, 100 * NSEC_PER_MSEC);
  std::optional<uint64_t> ranAt;
  std::string label;
  dispatch_after(deadline, queue, [&] {
    ranAt = now();
    label = dispatch_queue_get_label(nullptr);
  });
  // Stops at 99,999,999 ns of the 100,000,000, so the single nanosecond added below is what makes
  // the block due.
  advance(100 * NSEC_PER_MSEC - 1);
  flush(queue);
  EXPECT_FALSE(ranAt);
  advance(1);
  flush(queue);
  ASSERT_TRUE(ranAt);
  EXPECT_EQ(*ranAt, deadline);
  EXPECT_EQ(label, "test.after");

  bool ranNow = false, ranNever = false;
  dispatch_after(DISPATCH_TIME_NOW, queue, [&] { ranNow = true; });
  dispatch_after(DISPATCH_TIME_FOREVER, queue, [&] { ranNever = true; });
  advance(1000 * NSEC_PER_SEC);
  flush(queue);
  EXPECT_TRUE(ranNow);
  EXPECT_FALSE(ranNever);
}

TEST(DispatchAfterRealTime, NeverRunsBeforeItsDeadline) {
  auto queue = dispatch_queue_create("test.after.real", DISPATCH_QUEUE_SERIAL);
  const uint64_t deadline = dispatch_time(DISPATCH_TIME_NOW, 20 * NSEC_PER_MSEC);
  std::atomic<uint64_t> ranAt{0};
  dispatch_after(deadline, queue, [&] { ranAt = clock_gettime_nsec_np(CLOCK_UPTIME_RAW); });
  ASSERT_TRUE(waitUntil([&] { return ranAt.load() != 0; }));
  // Only the lower bound is checked, as a loaded machine may run the block late.
  EXPECT_GE(ranAt.load(), deadline);
}
