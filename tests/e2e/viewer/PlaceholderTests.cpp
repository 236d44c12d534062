// The viewer against the extension's own placeholder frame: what the
// extension sends when no producer writes must count as black, and nothing
// else, whatever colour the placeholder is given.
#include <CoreMedia/CoreMedia.h>
#include <CoreVideo/CoreVideo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CFReference.h"
#include "FrameCheck.h"
#include "KestroStreamContract.h"
#include "streams/BlackFrame.h"

namespace kestro::viewer {
namespace {

// The facts of one locked pixel buffer, after `change` has had its rows.
template <typename Change>
FrameFacts classifyBuffer(CVPixelBufferRef pixels, Change change) {
  EXPECT_EQ(CVPixelBufferLockBaseAddress(pixels, 0), kCVReturnSuccess);
  auto* base = static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(pixels));
  const size_t bytesPerRow = CVPixelBufferGetBytesPerRow(pixels);
  change(base, bytesPerRow);
  const FrameFacts facts = classifyFrame({base, bytesPerRow, CVPixelBufferGetWidth(pixels),
                                          CVPixelBufferGetHeight(pixels), CVPixelBufferGetPixelFormatType(pixels)},
                                         true);
  CVPixelBufferUnlockBaseAddress(pixels, 0);
  return facts;
}

TEST(Placeholder, TheExtensionsPlaceholderFrameIsBlackToTheViewerAndOneChangedPixelIsNot) {
  CFReference<CMVideoFormatDescriptionRef> description;
  ASSERT_EQ(CMVideoFormatDescriptionCreate(kCFAllocatorDefault, cameraFormat.pixelFormat, cameraFormat.width,
                                           cameraFormat.height, nullptr, description.out()),
            noErr);
  const CFReference<CVPixelBufferPoolRef> pool = makeBlackFramePool();
  const CFReference<CMSampleBufferRef> frame = makeBlackFrame(pool.get(), description.get());
  ASSERT_TRUE(frame);
  CVPixelBufferRef pixels = CMSampleBufferGetImageBuffer(frame.get());
  ASSERT_NE(pixels, nullptr);

  EXPECT_EQ(classifyBuffer(pixels, [](uint8_t*, size_t) {}).kind, FrameKind::Black);
  // The last pixel's first byte: a frame that differs anywhere is the producer's.
  const FrameFacts changed = classifyBuffer(pixels, [](uint8_t* base, size_t bytesPerRow) {
    base[(cameraFormat.height - 1) * bytesPerRow + (cameraFormat.width - 1) * cameraFormat.bytesPerPixel()] ^= 0x01;
  });
  EXPECT_EQ(changed.kind, FrameKind::Producer);
}

}  // namespace
}  // namespace kestro::viewer
