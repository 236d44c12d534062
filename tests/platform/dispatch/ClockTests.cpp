// The uptime clock, the host time source and dispatch deadlines: one source.
#include <StandIn/Clock.h>
#include <dispatch/dispatch.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "DispatchTestSupport.h"

using namespace dispatchtest;

namespace {
uint64_t monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * NSEC_PER_SEC + static_cast<uint64_t>(now.tv_nsec);
}
}  // namespace

TEST(DispatchClock, RealTimeIsTheMonotonicClockEverywhere) {
  ASSERT_FALSE(standin::clock::isManual());
  const uint64_t before = monotonicNow();
  const uint64_t host = standin::clock::nowNanoseconds();
  const uint64_t uptime = clock_gettime_nsec_np(CLOCK_UPTIME_RAW);
  const uint64_t deadline = dispatch_time(DISPATCH_TIME_NOW, 0);
  // The readings are taken in this order so that the chain of comparisons below must hold: a
  // source with another origin would fall outside `before` and `after`.
  const uint64_t after = monotonicNow();
  EXPECT_NE(host, 0u);
  EXPECT_LE(before, host);
  EXPECT_LE(host, uptime);
  EXPECT_LE(uptime, deadline);
  EXPECT_LE(deadline, after);

  // Cleared first, so that EINVAL can only come from the call with the unknown clock id.
  errno = 0;
  EXPECT_EQ(clock_gettime_nsec_np(12345), 0u);
  EXPECT_EQ(errno, EINVAL);
}

TEST(DispatchClock, ManualTimeDrivesEveryReading) {
  standin::clock::useManual(5 * NSEC_PER_SEC);
  EXPECT_TRUE(standin::clock::isManual());
  EXPECT_EQ(standin::clock::nowNanoseconds(), 5 * NSEC_PER_SEC);
  EXPECT_EQ(clock_gettime_nsec_np(CLOCK_UPTIME_RAW), 5 * NSEC_PER_SEC);
  standin::clock::advance(7);
  EXPECT_EQ(clock_gettime_nsec_np(CLOCK_UPTIME_RAW), 5 * NSEC_PER_SEC + 7);
  // 7 ns were advanced and 10 are asked for, hence 17 past the five seconds.
  EXPECT_EQ(dispatch_time(DISPATCH_TIME_NOW, 10), 5 * NSEC_PER_SEC + 17);
  standin::clock::set(9 * NSEC_PER_SEC);
  EXPECT_EQ(standin::clock::nowNanoseconds(), 9 * NSEC_PER_SEC);
  standin::clock::set(NSEC_PER_SEC);  // back in time too
  EXPECT_EQ(standin::clock::nowNanoseconds(), NSEC_PER_SEC);

  standin::clock::useReal();
  EXPECT_FALSE(standin::clock::isManual());
  EXPECT_GE(standin::clock::nowNanoseconds(), monotonicNow() - NSEC_PER_SEC);
}

TEST(DispatchClock, DeadlineArithmeticSaturates) {
  struct Case {
    dispatch_time_t when;
    int64_t delta;
    dispatch_time_t expected;
  };
  // Results are clamped at both ends: 100 - 100 would be 0 and becomes 1, while INT64_MAX - 1 + 2
  // passes INT64_MAX and becomes DISPATCH_TIME_FOREVER.
  const Case cases[] = {
      {100, 50, 150},
      {100, -50, 50},
      {100, -100, 1},  // long past, but never 0, which means now
      {100, INT64_MIN, 1},
      {100, INT64_MAX, DISPATCH_TIME_FOREVER},
      {DISPATCH_TIME_FOREVER, -5, DISPATCH_TIME_FOREVER},
      {static_cast<dispatch_time_t>(INT64_MAX) - 1, 2, DISPATCH_TIME_FOREVER},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dispatch_time(c.when, c.delta), c.expected) << c.when << " + " << c.delta;
  }
}

TEST(DispatchClock, MisuseAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(standin::clock::useManual(0), "other than 0");
  EXPECT_DEATH(standin::clock::advance(1), "needs manual time");
}
