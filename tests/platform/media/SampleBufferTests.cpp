// Ready sample buffers hold their own references to the image buffer and the
// description, copy the timing, and refuse missing or mismatched parts.
#include "MediaTestSupport.h"

namespace media_test {
namespace {

using SampleBufferTest = MediaTest;

// Supplies a matching buffer, description and timing, from which the tests build samples or swap
// out one part at a time. The description is made from the buffer, so the buffer member must stay
// declared first: default member initializers run in declaration order. Ownership is then followed
// through live counts and retain counts, both when a sample is made and when one is refused. Times
// are compared by the helper below, field by field.
struct Parts {
  CFReference<CVPixelBufferRef> buffer = makeBuffer(1280, 720);
  CFReference<CMVideoFormatDescriptionRef> description = [this] {
    CFReference<CMVideoFormatDescriptionRef> made;
    EXPECT_EQ(CMVideoFormatDescriptionCreateForImageBuffer(kCFAllocatorDefault, buffer.get(), made.out()), noErr);
    return made;
  }();
  CMSampleTimingInfo timing{CMTimeMake(1, 30), CMTimeMake(123456789, 1000000000), kCMTimeInvalid};
};

// This is stricter than comparing moments in time: 1/30 and 2/60 are equal as durations but not
// the same here. It also works for invalid times, which have no value to compare by.
bool same(const CMTime& a, const CMTime& b) {
  return a.value == b.value && a.timescale == b.timescale && a.flags == b.flags && a.epoch == b.epoch;
}

TEST_F(SampleBufferTest, KeepsItsOwnReferencesAndACopyOfTheTiming) {
  // Both counts are read before Parts creates anything, so they are the values to return to once
  // the parts and the sample are gone.
  const int64_t buffers = standin::liveObjects(standin::ObjectKind::PixelBuffer);
  const int64_t descriptions = standin::liveObjects(standin::ObjectKind::FormatDescription);
  Parts parts;
  CFReference<CMSampleBufferRef> sample;
  ASSERT_EQ(CMSampleBufferCreateReadyWithImageBuffer(kCFAllocatorDefault, parts.buffer.get(), parts.description.get(),
                                                     &parts.timing, sample.out()),
            noErr);
  // The original is saved before the caller's copy changes from 1/30 to 1/15. A sample that merely
  // pointed at the caller's timing would report 1/15 and fail the duration check.
  const CMSampleTimingInfo original = parts.timing;
  parts.timing.duration = CMTimeMake(1, 15);  // the sample copied it
  // These bare pointers hold no reference. They stay valid after the resets only because the
  // sample still owns both objects, and they serve for comparing identity.
  CVPixelBufferRef buffer = parts.buffer.get();
  CMFormatDescriptionRef description = parts.description.get();
  parts.buffer.reset();
  parts.description.reset();
  // With the caller's references dropped, one more than at the start means the sample alone keeps
  // each object alive.
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::PixelBuffer), buffers + 1);
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::FormatDescription), descriptions + 1);

  EXPECT_EQ(CMSampleBufferGetImageBuffer(sample.get()), buffer);
  EXPECT_EQ(CMSampleBufferGetFormatDescription(sample.get()), description);
  EXPECT_EQ(CVPixelBufferGetWidth(CMSampleBufferGetImageBuffer(sample.get())), 1280u);
  EXPECT_TRUE(same(CMSampleBufferGetDuration(sample.get()), original.duration));
  EXPECT_TRUE(same(CMSampleBufferGetPresentationTimeStamp(sample.get()), original.presentationTimeStamp));
  EXPECT_TRUE(same(CMSampleBufferGetDecodeTimeStamp(sample.get()), kCMTimeInvalid));
  EXPECT_TRUE(CMSampleBufferDataIsReady(sample.get()));

  // Dropping the sample must give up both references it took, so the counts fall back to where
  // they began.
  sample.reset();
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::PixelBuffer), buffers);
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::FormatDescription), descriptions);
}

TEST_F(SampleBufferTest, MissingOrMismatchedPartsAreRefused) {
  Parts parts;
  // A buffer of 640 x 360 is valid in itself and clashes only with the description, which was made
  // for 1280 x 720.
  auto smaller = makeBuffer(640, 360);
  CFReference<CMVideoFormatDescriptionRef> otherCodec;
  // The size matches the buffer's 1280 x 720 on purpose, so the codec type is left as the reason
  // for the refusal.
  ASSERT_EQ(CMVideoFormatDescriptionCreate(kCFAllocatorDefault, 0x32767579, 1280, 720, nullptr, otherCodec.out()),
            noErr);
  struct Case {
    const char* what;
    CVImageBufferRef buffer;
    CMFormatDescriptionRef description;
    const CMSampleTimingInfo* timing;
    OSStatus expected;
  };
  // Missing parts and parts that disagree give different errors, so a caller can tell a forgotten
  // argument from a wrong pairing.
  const Case cases[] = {
      {"no image buffer", nullptr, parts.description.get(), &parts.timing,
       kCMSampleBufferError_RequiredParameterMissing},
      {"no description", parts.buffer.get(), nullptr, &parts.timing, kCMSampleBufferError_RequiredParameterMissing},
      {"no timing", parts.buffer.get(), parts.description.get(), nullptr,
       kCMSampleBufferError_RequiredParameterMissing},
      {"other size", smaller.get(), parts.description.get(), &parts.timing, kCMSampleBufferError_InvalidMediaFormat},
      {"other codec", parts.buffer.get(), otherCodec.get(), &parts.timing, kCMSampleBufferError_InvalidMediaFormat},
  };
  const int64_t samples = standin::liveObjects(standin::ObjectKind::SampleBuffer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFReference<CMSampleBufferRef> sample;
    EXPECT_EQ(
        CMSampleBufferCreateReadyWithImageBuffer(kCFAllocatorDefault, c.buffer, c.description, c.timing, sample.out()),
        c.expected);
    EXPECT_FALSE(sample);
  }
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::SampleBuffer), samples);
  // A refused create must not keep a reference it took on the way. One leaked retain would show as
  // 2 here, and the object would never be freed.
  EXPECT_EQ(CFGetRetainCount(parts.buffer.get()), 1);
  EXPECT_EQ(CFGetRetainCount(parts.description.get()), 1);
}

// Null is answered with null, an invalid time or false instead of a crash, unlike CFRetain and
// CFRelease, which abort on null.
TEST_F(SampleBufferTest, AccessorsOfNoSampleAnswerNothing) {
  EXPECT_EQ(CMSampleBufferGetImageBuffer(nullptr), nullptr);
  EXPECT_EQ(CMSampleBufferGetFormatDescription(nullptr), nullptr);
  EXPECT_FALSE(CMTIME_IS_VALID(CMSampleBufferGetDuration(nullptr)));
  EXPECT_FALSE(CMSampleBufferDataIsReady(nullptr));
}

}  // namespace
}  // namespace media_test
