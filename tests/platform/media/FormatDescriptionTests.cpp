// Video format descriptions, made from values or from a pixel buffer, and
// their equality.
#include "MediaTestSupport.h"

namespace media_test {
namespace {

using FormatDescriptionTest = MediaTest;

// EXPECT_EQ records a failed create and carries on, because gtest's ASSERT macros can't be used in
// a function that returns a value. A caller that depends on the result therefore has to check the
// returned reference itself.
CFReference<CMVideoFormatDescriptionRef> describe(CMVideoCodecType codec, int32_t width, int32_t height,
                                                  CFDictionaryRef extensions = nullptr) {
  CFReference<CMVideoFormatDescriptionRef> description;
  EXPECT_EQ(CMVideoFormatDescriptionCreate(kCFAllocatorDefault, codec, width, height, extensions, description.out()),
            noErr);
  return description;
}

TEST_F(FormatDescriptionTest, CreateKeepsTypeCodecAndDimensions) {
  // A pixel format code is passed where a codec type is expected; for uncompressed frames it
  // serves as the media subtype, which is what the checks below read back.
  auto description = describe(kCVPixelFormatType_32BGRA, 1280, 720);
  ASSERT_TRUE(description);
  EXPECT_EQ(CMFormatDescriptionGetMediaType(description.get()), kCMMediaType_Video);
  EXPECT_EQ(CMFormatDescriptionGetMediaSubType(description.get()), kCVPixelFormatType_32BGRA);
  const CMVideoDimensions dimensions = CMVideoFormatDescriptionGetDimensions(description.get());
  EXPECT_EQ(dimensions.width, 1280);
  EXPECT_EQ(dimensions.height, 720);
  // Passing no extensions must read back as null, not as an empty dictionary.
  EXPECT_EQ(CMFormatDescriptionGetExtensions(description.get()), nullptr);
}

TEST_F(FormatDescriptionTest, ExtensionsAreHeldByTheDescription) {
  auto extensions = dictionary({});
  auto description = describe(kCVPixelFormatType_32BGRA, 16, 16, extensions.get());
  // The raw pointer is kept to compare identity after the test gives up its own reference. From
  // the reset on, only the description keeps the dictionary alive, so the pointer must not be used
  // once the description is gone.
  CFDictionaryRef borrowed = extensions.get();
  extensions.reset();
  // The same address means the dictionary was retained and not copied; reading its count
  // afterwards shows that the object is still usable.
  EXPECT_EQ(CMFormatDescriptionGetExtensions(description.get()), borrowed);
  EXPECT_EQ(CFDictionaryGetCount(CMFormatDescriptionGetExtensions(description.get())), 0);
}

TEST_F(FormatDescriptionTest, ForImageBufferDescribesTheBuffersFormatAndSize) {
  auto buffer = makeBuffer(640, 360);
  CFReference<CMVideoFormatDescriptionRef> fromBuffer;
  ASSERT_EQ(CMVideoFormatDescriptionCreateForImageBuffer(kCFAllocatorDefault, buffer.get(), fromBuffer.out()), noErr);
  // The temporary from describe() lives until the end of the full expression, so the pointer from
  // get() stays valid during the comparison. The expected format is BGRA because makeBuffer always
  // creates buffers in that format.
  EXPECT_TRUE(CMFormatDescriptionEqual(fromBuffer.get(), describe(kCVPixelFormatType_32BGRA, 640, 360).get()));
  // fromBuffer still holds the first description when this statement begins. Finding it empty
  // below shows that a refused create leaves no earlier result behind.
  EXPECT_EQ(CMVideoFormatDescriptionCreateForImageBuffer(kCFAllocatorDefault, nullptr, fromBuffer.out()),
            kCMFormatDescriptionError_InvalidParameter);
  EXPECT_FALSE(fromBuffer);
}

TEST_F(FormatDescriptionTest, EqualComparesTypeSubtypeAndDimensions) {
  auto base = describe(kCVPixelFormatType_32BGRA, 1280, 720);
  auto extensions = dictionary({});
  EXPECT_TRUE(CMFormatDescriptionEqual(base.get(), describe(kCVPixelFormatType_32BGRA, 1280, 720).get()));
  // An empty extensions dictionary on one side and none on the other still compare equal.
  EXPECT_TRUE(
      CMFormatDescriptionEqual(base.get(), describe(kCVPixelFormatType_32BGRA, 1280, 720, extensions.get()).get()));
  // From here each description differs from base in one respect: the subtype, then the height by
  // one, then the width by one. A comparison that skipped one of those fields would fail exactly
  // one line. The null case must give false, not crash.
  EXPECT_FALSE(CMFormatDescriptionEqual(base.get(), describe(0x32767579 /* '2vuy' */, 1280, 720).get()));
  EXPECT_FALSE(CMFormatDescriptionEqual(base.get(), describe(kCVPixelFormatType_32BGRA, 1280, 721).get()));
  EXPECT_FALSE(CMFormatDescriptionEqual(base.get(), describe(kCVPixelFormatType_32BGRA, 1281, 720).get()));
  EXPECT_FALSE(CMFormatDescriptionEqual(base.get(), nullptr));
}

// Each call breaks one argument and keeps the others valid, so the error can only come from that
// argument: a zero width, then a negative height, then a missing output pointer with a good
// 1280x720 size. The first two calls must also leave the reference empty.
TEST_F(FormatDescriptionTest, InvalidValuesAreRefused) {
  CFReference<CMVideoFormatDescriptionRef> description;
  EXPECT_EQ(CMVideoFormatDescriptionCreate(kCFAllocatorDefault, kCVPixelFormatType_32BGRA, 0, 720, nullptr,
                                           description.out()),
            kCMFormatDescriptionError_InvalidParameter);
  EXPECT_EQ(CMVideoFormatDescriptionCreate(kCFAllocatorDefault, kCVPixelFormatType_32BGRA, 1280, -1, nullptr,
                                           description.out()),
            kCMFormatDescriptionError_InvalidParameter);
  EXPECT_EQ(CMVideoFormatDescriptionCreate(kCFAllocatorDefault, kCVPixelFormatType_32BGRA, 1280, 720, nullptr, nullptr),
            kCMFormatDescriptionError_InvalidParameter);
  EXPECT_FALSE(description);
}

}  // namespace
}  // namespace media_test
