/*
 * Checks how classifyFrame sorts a frame into black, producer or malformed, and when it reads and
 * verifies the number of a test pattern. Each test builds a Frame in memory, fills it with black
 * or a pattern, often alters single bytes, and hands over a view. The second argument of
 * classifyFrame asks for the pattern check. A view only points into its Frame, so the Frame has to
 * live as long as the view is used.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FrameCheck.h"
#include "KestroStreamContract.h"
#include "TestPattern.h"

namespace kestro::viewer {
namespace {

// A frame in its own memory, rows `pitch` bytes apart; padding is garbage.
struct Frame {
  // A pitch below width * 4 would make the last row's writes run past the end of bytes; a larger
  // one leaves 0x5A after each row.
  explicit Frame(size_t rowPitch = cameraFormat.bytesPerRow())
      : pitch(rowPitch), bytes(rowPitch * cameraFormat.height, 0x5A) {}
  void fillBlack() {
    for (size_t y = 0; y < static_cast<size_t>(cameraFormat.height); ++y) {
      for (size_t x = 0; x < static_cast<size_t>(cameraFormat.width); ++x) {
        std::memcpy(&bytes[y * pitch + x * 4], placeholderPixel, sizeof(placeholderPixel));
      }
    }
  }
  void drawPattern(uint32_t number) {
    for (uint32_t y = 0; y < pattern::kHeight; ++y) {
      pattern::drawRow(&bytes[y * pitch], y, number);
    }
  }
  // Points at the pixel's first byte; the channels follow as blue 0, green 1, red 2 and alpha 3.
  uint8_t* pixel(size_t x, size_t y) { return &bytes[y * pitch + x * 4]; }
  FrameView view() const {
    return {bytes.data(), pitch, static_cast<size_t>(cameraFormat.width), static_cast<size_t>(cameraFormat.height),
            cameraFormat.pixelFormat};
  }
  size_t pitch;
  std::vector<uint8_t> bytes;
};

TEST(FrameCheck, BlackIsEveryPixelOpaqueBlackWhateverThePadding) {
  // The second pitch leaves 64 bytes of 0x5A after each row, so a check that looked at padding
  // would not find the frame black.
  for (size_t pitch : {cameraFormat.bytesPerRow(), cameraFormat.bytesPerRow() + 64}) {
    Frame frame(pitch);
    frame.fillBlack();
    EXPECT_EQ(classifyFrame(frame.view(), false).kind, FrameKind::Black) << pitch;
  }
}

TEST(FrameCheck, OneOtherByteAnywhereMakesAProducerFrame) {
  // The last pixel, a blue byte, a translucent alpha.
  const std::vector<std::tuple<size_t, size_t, size_t, uint8_t>> changes = {
      {1279, 719, 2, 0x01}, {640, 360, 0, 0x01}, {0, 0, 3, 0xFE}};
  // Every change gets a fresh black frame, so each one has to be enough by itself. Pixel 1279, 719
  // is the last of 1280 x 720 and catches a scan that stops early.
  for (const auto& [x, y, channel, value] : changes) {
    Frame frame;
    frame.fillBlack();
    frame.pixel(x, y)[channel] = value;
    EXPECT_EQ(classifyFrame(frame.view(), false).kind, FrameKind::Producer) << x << "," << y;
  }
}

TEST(FrameCheck, OutsideTheContractIsMalformed) {
  Frame frame;
  frame.fillBlack();
  // Each copy breaks one field and keeps the others valid, so every check is tested separately.
  // The last pitch is one pixel too short for a row, while the longer pitches in the other tests
  // are accepted as padding.
  std::vector<FrameView> views(4, frame.view());
  views[0].width = 640;
  views[1].height = 480;
  views[2].pixelFormat = 0x32767579;  // '2vuy'
  views[3].bytesPerRow = cameraFormat.bytesPerRow() - 4;
  for (const FrameView& view : views) {
    EXPECT_EQ(classifyFrame(view, true).kind, FrameKind::Malformed);
  }
  EXPECT_EQ(classifyFrame(FrameView{}, true).kind, FrameKind::Malformed);
}

TEST(FrameCheck, PatternFramesCarryTheirNumberAndMatchExactly) {
  // The values include both ends of the 32-bit range and the step from 255 to 256, where a second
  // byte comes into use. 0 has to be reported as a number like the others.
  for (uint32_t number : {0u, 1u, 255u, 256u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
    Frame frame(cameraFormat.bytesPerRow() + 128);
    frame.drawPattern(number);
    const FrameFacts facts = classifyFrame(frame.view(), true);
    EXPECT_EQ(facts.kind, FrameKind::Producer);
    EXPECT_EQ(facts.patternNumber, number);
    EXPECT_EQ(facts.patternExact, true) << number;
  }
}

TEST(FrameCheck, APatternFrameWithAnyByteChangedOrTheWrongNumberDoesNotMatch) {
  Frame frame;
  frame.drawPattern(41);
  // Flips the lowest green bit in the middle of the picture, far from row 0, so only a comparison
  // of the whole frame can notice it.
  frame.pixel(700, 500)[1] ^= 1;
  EXPECT_EQ(classifyFrame(frame.view(), true).patternExact, false);

  Frame stale;
  stale.drawPattern(40);
  pattern::drawRow(stale.bytes.data(), 0, 41);  // row 0 says 41, the rest is frame 40
  EXPECT_EQ(classifyFrame(stale.view(), true).patternExact, false);
}

TEST(FrameCheck, NumbersAreReadOnlyWithTheMarkerAndCheckedOnlyWhenAsked) {
  Frame frame;
  frame.drawPattern(7);
  EXPECT_FALSE(classifyFrame(frame.view(), false).patternExact);
  // Without the marker the frame still counts as the producer's, but it has no number and hence no
  // verdict, although the check is asked for.
  frame.pixel(2, 0)[2] = 0;  // the marker's red
  const FrameFacts facts = classifyFrame(frame.view(), true);
  EXPECT_EQ(facts.kind, FrameKind::Producer);
  EXPECT_FALSE(facts.patternNumber);
  EXPECT_FALSE(facts.patternExact);
}

}  // namespace
}  // namespace kestro::viewer
