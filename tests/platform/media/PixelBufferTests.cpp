// Pixel buffers: row layout, the base address only while locked, the one
// supported format, and surface backing.
#include <optional>

#include "MediaTestSupport.h"

namespace media_test {
namespace {

using PixelBufferTest = MediaTest;

// Drives buffer creation through tables of sizes, alignments and bad arguments, then reads back
// what the buffer reports about itself. Row size is worked out in steps: width times 4, rounded up
// to the alignment, then the extra pitch added. The locking test walks one buffer through nested
// locks and checks the base address after each step, since that address is how callers reach the
// pixels. The remaining tests cover failed creation and which buffers have a surface.
TEST_F(PixelBufferTest, RowsAreWidthTimesFourRoundedUpToTheAlignmentPlusTheExtraPitch) {
  struct Case {
    size_t width;
    size_t height;
    // Empty means that no attributes are passed at all, while 0 passes a dictionary that holds a
    // zero. The table has rows for both, and neither rounds the row size.
    std::optional<int64_t> alignment;
    size_t extra;
    size_t bytesPerRow;
  };
  // For width 100 a row is 400 bytes. That is already 25 * 16, but alignment 64 lifts it to 7 * 64
  // = 448. Alignment 100 first becomes 112, and 4 * 112 is 448 as well.
  const Case cases[] = {
      {1280, 720, std::nullopt, 0, 5120},
      {1280, 720, 5120, 0, 5120},
      {1280, 720, 5120, 64, 5184},  // a test's wider pitch comes after alignment
      {100, 10, std::nullopt, 0, 400},
      {100, 10, 16, 0, 400},
      {100, 10, 64, 0, 448},
      {100, 10, 100, 0, 448},  // 100 is not a multiple of 16: aligned to 112
      {3, 3, 16, 0, 16},
      {1, 1, 0, 0, 4},  // no alignment asked for
  };
  for (const Case& c : cases) {
    // A missing alignment is printed as -1, which keeps it apart from the row that asks for 0.
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " alignment " << c.alignment.value_or(-1)
                                    << " extra " << c.extra);
    standin::video::setExtraBytesPerRow(c.extra);
    // The number is made for every row, also when it goes unused, so that it lives at least as
    // long as the dictionary built from it.
    auto alignment = number(c.alignment.value_or(0));
    auto attributes = c.alignment ? dictionary({{kCVPixelBufferBytesPerRowAlignmentKey, alignment.get()}})
                                  : CFReference<CFDictionaryRef>();
    auto buffer = makeBuffer(c.width, c.height, attributes.get());
    ASSERT_TRUE(buffer);
    EXPECT_EQ(CVPixelBufferGetBytesPerRow(buffer.get()), c.bytesPerRow);
    // The data size includes the padding at the end of each row. For 100 x 10 at alignment 64 it
    // is 448 * 10 = 4480, not 4000.
    EXPECT_EQ(CVPixelBufferGetDataSize(buffer.get()), c.bytesPerRow * c.height);
    EXPECT_EQ(CVPixelBufferGetWidth(buffer.get()), c.width);
    EXPECT_EQ(CVPixelBufferGetHeight(buffer.get()), c.height);
    EXPECT_EQ(CVPixelBufferGetPixelFormatType(buffer.get()), kCVPixelFormatType_32BGRA);
  }
}

TEST_F(PixelBufferTest, BaseAddressExistsOnlyBetweenLockAndUnlock) {
  auto buffer = makeBuffer(64, 4);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(CVPixelBufferGetBaseAddress(buffer.get()), nullptr);
  ASSERT_EQ(CVPixelBufferLockBaseAddress(buffer.get(), 0), kCVReturnSuccess);
  void* base = CVPixelBufferGetBaseAddress(buffer.get());
  ASSERT_NE(base, nullptr);
  // Locks nest, and a read-only lock may be taken while a write lock is held. The address must not
  // move, because the first holder is still using it.
  ASSERT_EQ(CVPixelBufferLockBaseAddress(buffer.get(), kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
  EXPECT_EQ(CVPixelBufferGetBaseAddress(buffer.get()), base);
  ASSERT_EQ(CVPixelBufferUnlockBaseAddress(buffer.get(), 0), kCVReturnSuccess);
  EXPECT_EQ(CVPixelBufferGetBaseAddress(buffer.get()), base);  // the read-only lock still holds it
  ASSERT_EQ(CVPixelBufferUnlockBaseAddress(buffer.get(), kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
  EXPECT_EQ(CVPixelBufferGetBaseAddress(buffer.get()), nullptr);

  // An unlock with no matching lock is an error and changes nothing.
  EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer.get(), 0), kCVReturnError);
  ASSERT_EQ(CVPixelBufferLockBaseAddress(buffer.get(), 0), kCVReturnSuccess);
  // The flags must match those of the lock. The read-only unlock fails here although the buffer is
  // locked, and the write lock stays in force until it is undone with flags 0.
  EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer.get(), kCVPixelBufferLock_ReadOnly), kCVReturnError);
  EXPECT_NE(CVPixelBufferGetBaseAddress(buffer.get()), nullptr);
  EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer.get(), 0), kCVReturnSuccess);

  EXPECT_EQ(CVPixelBufferLockBaseAddress(nullptr, 0), kCVReturnInvalidArgument);
  EXPECT_EQ(CVPixelBufferGetBaseAddress(nullptr), nullptr);
}

TEST_F(PixelBufferTest, BadRequestsFailWithTheirStatusAndProduceNothing) {
  auto text = string("wide");
  auto byText = dictionary({{kCVPixelBufferBytesPerRowAlignmentKey, text.get()}});
  auto negative = number(-16);
  // Text and a negative number are two different faults in the same attribute: one has the wrong
  // type, the other the right type with an unusable value.
  auto byNegative = dictionary({{kCVPixelBufferBytesPerRowAlignmentKey, negative.get()}});
  struct Case {
    const char* what;
    size_t width;
    size_t height;
    OSType format;
    CFDictionaryRef attributes;
    CVReturn expected;
  };
  const Case cases[] = {
      {"RGBA", 16, 16, 0x52474241, nullptr, kCVReturnInvalidPixelFormat},
      {"zero width", 0, 16, kCVPixelFormatType_32BGRA, nullptr, kCVReturnInvalidArgument},
      {"zero height", 16, 0, kCVPixelFormatType_32BGRA, nullptr, kCVReturnInvalidArgument},
      {"absurd width", size_t{1} << 40, 1, kCVPixelFormatType_32BGRA, nullptr, kCVReturnInvalidArgument},
      {"alignment as text", 16, 16, kCVPixelFormatType_32BGRA, byText.get(), kCVReturnInvalidArgument},
      {"negative alignment", 16, 16, kCVPixelFormatType_32BGRA, byNegative.get(), kCVReturnInvalidArgument},
  };
  // Taken before the loop, so that a buffer created and then dropped on one of the failure paths
  // would show up as a raised count.
  const int64_t before = standin::liveObjects(standin::ObjectKind::PixelBuffer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The out pointer starts as the address of a local, so finding null afterwards proves that the
    // call wrote it. The fake pointer is never followed.
    int sentinel = 0;
    auto* out = reinterpret_cast<CVPixelBufferRef>(&sentinel);  // a failed create must clear it
    EXPECT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, c.width, c.height, c.format, c.attributes, &out), c.expected);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::PixelBuffer), before);
  EXPECT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 16, 16, kCVPixelFormatType_32BGRA, nullptr, nullptr),
            kCVReturnInvalidArgument);
}

// Both buffers have the same size, so the attributes account for the difference. Callers must be
// ready for a null surface from a plain buffer.
TEST_F(PixelBufferTest, SurfaceBackedOnlyWhenSurfacePropertiesAreGiven) {
  FrameAttributes frame;
  auto surfaced = makeBuffer(1280, 720, frame.all.get());
  auto plain = makeBuffer(1280, 720);
  EXPECT_NE(CVPixelBufferGetIOSurface(surfaced.get()), nullptr);
  EXPECT_EQ(CVPixelBufferGetIOSurface(plain.get()), nullptr);
  EXPECT_EQ(CVPixelBufferGetIOSurface(nullptr), nullptr);
}

}  // namespace
}  // namespace media_test
