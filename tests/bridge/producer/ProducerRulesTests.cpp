// What the producer accepts: configurations, frames and how each is judged,
// room in the queue; and the row copy into a wider pitch.
#include <gtest/gtest.h>

#include <vector>

#include "extension/KestroStreamContract.h"
#include "producer/FrameSample.h"
#include "producer/ProducerRules.h"

namespace kestro::bridge {
namespace {

// The format must be the whole word, bgra or bgra8. A trailing space is not trimmed, and bgra16 is
// not accepted for the way it begins.
TEST(ConfigMatchesContractTest, AcceptsBgraWordsInAnyCaseAndNothingElse) {
  const struct {
    uint32_t width, height, fps;
    const char* format;
    bool accepted;
  } cases[] = {
      {1280, 720, 30, "BGRA", true},   {1280, 720, 30, "bgra", true},    {1280, 720, 30, "BgRa8", true},
      {1280, 720, 30, "BGRA8", true},  {1280, 720, 30, "rgba", false},   {1280, 720, 60, "bgra", false},
      {1920, 720, 30, "bgra", false},  {1280, 1080, 30, "bgra", false},  {1280, 720, 30, "", false},
      {1280, 720, 30, "bgra ", false}, {1280, 720, 30, "bgra16", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConfigMatchesContract(c.width, c.height, c.fps, c.format), c.accepted) << c.format << " " << c.fps;
  }
  // The explicit length keeps the zero byte in the string. A comparison that stopped at the first
  // zero would take these five bytes for plain bgra.
  EXPECT_FALSE(ConfigMatchesContract(1280, 720, 30, std::string("bgra\0", 5)));
}

// 1280 x 720 pixels of 4 bytes make 3686400. The swapped 720 x 1280 has the same length, so the
// byte count alone cannot stand in for checking width and height.
TEST(FrameMatchesContractTest, NeedsTheExactNumbersAndByteLength) {
  EXPECT_TRUE(FrameMatchesContract(1280, 720, 30, 3686400));
  EXPECT_FALSE(FrameMatchesContract(1280, 720, 30, 3686401));
  EXPECT_FALSE(FrameMatchesContract(1280, 720, 30, 0));
  EXPECT_FALSE(FrameMatchesContract(720, 1280, 30, 3686400));
  EXPECT_FALSE(FrameMatchesContract(1280, 720, 29, 3686400));
}

TEST(JudgeFrameTest, TheStreamsStateDecidesWhoeverHoldsTheLock) {
  using enum FrameVerdict;
  const struct {
    bool running, fits, lockHeld;
    FrameVerdict verdict;
  } cases[] = {
      {false, true, true, Drop},  {false, false, true, Drop},  {false, false, false, Drop},
      {true, true, true, Submit}, {true, false, true, OutsideContract}, {true, false, false, OutsideContract},
      {true, true, false, Drop},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JudgeFrame(c.running, c.fits, c.lockHeld), c.verdict) << c.running << c.fits << c.lockHeld;
  }
}

// The arguments are the queue's count, its capacity and whether a sample is in flight. A count of
// 1 with a capacity of 2 is refused despite the free slot, because only one frame may wait at a
// time. An empty queue is refused too while a sample is still marked in flight.
TEST(QueueAcceptsFrameTest, NeedsCapacityAnEmptyQueueAndNothingInFlight) {
  EXPECT_TRUE(QueueAcceptsFrame(0, 1, false));
  EXPECT_FALSE(QueueAcceptsFrame(0, 0, false));
  EXPECT_FALSE(QueueAcceptsFrame(0, -1, false));
  EXPECT_FALSE(QueueAcceptsFrame(1, 2, false));
  EXPECT_FALSE(QueueAcceptsFrame(0, 1, true));
}

// The arguments are the environment that ends, the one that opened the sink and how many remain.
// The two ints only lend their addresses as distinct identities.
TEST(ShutdownClosesSinkTest, OnlyTheOpenerOrTheLastEnvironment) {
  int mainThread = 0;
  int worker = 0;
  EXPECT_TRUE(ShutdownClosesSink(&worker, &worker, 1));       // the opener ends
  EXPECT_FALSE(ShutdownClosesSink(&worker, &mainThread, 1));  // another's stream runs on
  EXPECT_FALSE(ShutdownClosesSink(&worker, nullptr, 1));      // nothing open
  EXPECT_TRUE(ShutdownClosesSink(&worker, &mainThread, 0));   // the last one goes
  EXPECT_TRUE(ShutdownClosesSink(&mainThread, nullptr, 0));
}

TEST(CopyFrameRowsTest, HonoursAWiderPitchAndLeavesThePaddingAlone) {
  constexpr size_t kRow = cameraFormat.bytesPerRow();
  constexpr size_t kRows = static_cast<size_t>(cameraFormat.height);
  constexpr size_t kPitch = kRow + 64;
  std::vector<uint8_t> frame(kRow * kRows);
  for (size_t row = 0; row < kRows; ++row) {
    for (size_t i = row * kRow; i < (row + 1) * kRow; ++i) {
      frame[i] = static_cast<uint8_t>(i * 7 + row);
    }
  }
  std::vector<uint8_t> destination(kPitch * kRows, 0xEE);
  CopyFrameRows(destination.data(), kPitch, frame.data());
  for (size_t row = 0; row < kRows; ++row) {
    ASSERT_TRUE(std::equal(frame.begin() + static_cast<long>(row * kRow),
                           frame.begin() + static_cast<long>((row + 1) * kRow),
                           destination.begin() + static_cast<long>(row * kPitch)))
        << row;
    EXPECT_EQ(destination[row * kPitch + kRow], 0xEE);
    EXPECT_EQ(destination[row * kPitch + kPitch - 1], 0xEE);
  }
}

}  // namespace
}  // namespace kestro::bridge
