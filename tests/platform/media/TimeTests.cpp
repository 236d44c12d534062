// Times keep exactly the value and timescale given; the host time clock reads
// the uptime clock in nanoseconds.
#include <StandIn/Clock.h>

#include "MediaTestSupport.h"

namespace media_test {
namespace {

using TimeTest = MediaTest;

TEST_F(TimeTest, MakeStoresValueAndTimescaleAsGiven) {
  // One thirtieth of a second must come back as the pair 1 and 30, neither reduced nor rescaled,
  // and with epoch 0.
  const CMTime frame = CMTimeMake(1, 30);
  EXPECT_EQ(frame.value, 1);
  EXPECT_EQ(frame.timescale, 30);
  EXPECT_EQ(frame.epoch, 0);
  EXPECT_TRUE(CMTIME_IS_VALID(frame));
  EXPECT_FALSE(CMTIME_IS_VALID(CMTimeMake(1, 0)));  // no timescale, no time
  EXPECT_FALSE(CMTIME_IS_VALID(CMTimeMake(1, -30)));

  // The invalid constant is zero in all four fields, so its flags lack the valid bit that the
  // frame above carries.
  EXPECT_EQ(kCMTimeInvalid.value, 0);
  EXPECT_EQ(kCMTimeInvalid.timescale, 0);
  EXPECT_EQ(kCMTimeInvalid.flags, 0u);
  EXPECT_EQ(kCMTimeInvalid.epoch, 0);
}

TEST_F(TimeTest, CompareOrdersByRationalValueWithInvalidFirst) {
  struct Case {
    CMTime a;
    CMTime b;
    int32_t expected;
  };
  // The first row is equal because 1 × 30000 matches 30 × 1000, though the fields differ. An
  // invalid time sorts below even minus 1000 seconds and equals another invalid one. A comparison
  // through double would call INT64_MAX and INT64_MAX - 1 equal, since both round to the same
  // number.
  const Case cases[] = {
      {CMTimeMake(1, 30), CMTimeMake(1000, 30000), 0},
      {CMTimeMake(1, 30), CMTimeMake(1, 15), -1},
      {CMTimeMake(2, 30), CMTimeMake(1, 30), 1},
      {CMTimeMake(-1, 30), CMTimeMake(0, 1), -1},
      {kCMTimeInvalid, CMTimeMake(-1000, 1), -1},
      {CMTimeMake(0, 1), kCMTimeInvalid, 1},
      {kCMTimeInvalid, kCMTimeInvalid, 0},
      // Products past 64 bits still compare exactly.
      {CMTimeMake(INT64_MAX, 1000000000), CMTimeMake(INT64_MAX - 1, 1000000000), 1},
      {CMTimeMake(INT64_MAX, 999999999), CMTimeMake(INT64_MAX, 1000000000), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.value << "/" << c.a.timescale << " vs " << c.b.value << "/"
                                    << c.b.timescale);
    EXPECT_EQ(CMTimeCompare(c.a, c.b), c.expected);
  }
}

TEST_F(TimeTest, HostTimeClockReadsUptimeNanoseconds) {
  // The trailing 123 would be lost if the clock passed through microseconds, and the value does
  // not fit in 32 bits.
  standin::clock::useManual(5'000'000'123);
  const CMTime now = CMClockGetTime(CMClockGetHostTimeClock());
  standin::clock::useReal();
  EXPECT_TRUE(CMTIME_IS_VALID(now));
  EXPECT_EQ(now.timescale, 1000000000);
  EXPECT_EQ(now.value, 5'000'000'123);
  EXPECT_EQ(now.epoch, 0);

  const CMTime real = CMClockGetTime(CMClockGetHostTimeClock());
  // Read after the host clock, so it is an upper bound; the other order could fail on a correct
  // clock.
  const uint64_t after = standin::clock::nowNanoseconds();
  EXPECT_GT(real.value, 0);
  EXPECT_LE(static_cast<uint64_t>(real.value), after);
  EXPECT_EQ(CMClockGetHostTimeClock(), CMClockGetHostTimeClock());
  EXPECT_FALSE(CMTIME_IS_VALID(CMClockGetTime(nullptr)));
}

}  // namespace
}  // namespace media_test
