// One object model for every kind: reference counts, live counts per kind,
// immortal constants and the crash on NULL.
#include "MediaTestSupport.h"

namespace media_test {
namespace {

using ObjectModelTest = MediaTest;
using ObjectModelDeathTest = MediaTest;

// Checks reference counting by setting CFRetain, CFRelease and CFGetRetainCount against the
// per-kind counters of standin::liveObjects. Where a counter should move or hold still, the test
// reads it first and compares with that reading, so objects that already exist do not upset the
// result. The tests go from the life of one string, through objects of seven other kinds, to
// shared constants and the grand total. The last test makes calls that end the process, so it runs
// them as death tests.
TEST_F(ObjectModelTest, RetainAndReleaseCountReferencesUntilTheLastOneDestroys) {
  const int64_t before = standin::liveObjects(standin::ObjectKind::String);
  CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, "Kestro", kCFStringEncodingUTF8);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(CFGetRetainCount(text), 1);
  EXPECT_EQ(CFRetain(text), text);
  EXPECT_EQ(CFGetRetainCount(text), 2);
  CFRelease(text);
  // The count went 1, 2, 1, so one reference is left and the string must still be counted live.
  // Only the next release takes it to 0 and brings the counter back to the starting value.
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::String), before + 1);
  CFRelease(text);
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::String), before);
}

// Builds a chain in which later objects need earlier ones: attributes, pool, buffer, description,
// sample. The CFReference owners stay in scope to the end of the test, which the table below
// relies on because it stores bare pointers.
TEST_F(ObjectModelTest, EveryKindIsCountedLiveUnderItsOwnKindAndType) {
  FrameAttributes attributes;
  CFReference<CVPixelBufferPoolRef> pool;
  ASSERT_EQ(CVPixelBufferPoolCreate(kCFAllocatorDefault, nullptr, attributes.all.get(), pool.out()), kCVReturnSuccess);
  CFReference<CVPixelBufferRef> buffer;
  ASSERT_EQ(CVPixelBufferPoolCreatePixelBuffer(kCFAllocatorDefault, pool.get(), buffer.out()), kCVReturnSuccess);
  CFReference<CMVideoFormatDescriptionRef> description;
  ASSERT_EQ(CMVideoFormatDescriptionCreateForImageBuffer(kCFAllocatorDefault, buffer.get(), description.out()), noErr);
  const CMSampleTimingInfo timing{CMTimeMake(1, 30), CMTimeMake(0, 30), kCMTimeInvalid};
  CFReference<CMSampleBufferRef> sample;
  ASSERT_EQ(CMSampleBufferCreateReadyWithImageBuffer(kCFAllocatorDefault, buffer.get(), description.get(), &timing,
                                                     sample.out()),
            noErr);
  CFReference<CMSimpleQueueRef> queue;
  ASSERT_EQ(CMSimpleQueueCreate(kCFAllocatorDefault, 1, queue.out()), noErr);

  struct Case {
    CFTypeRef object;
    standin::ObjectKind kind;
    CFTypeID typeID;
  };
  const Case cases[] = {
      {attributes.width.get(), standin::ObjectKind::Number, CFNumberGetTypeID()},
      {attributes.all.get(), standin::ObjectKind::Dictionary, CFDictionaryGetTypeID()},
      {pool.get(), standin::ObjectKind::PixelBufferPool, CVPixelBufferPoolGetTypeID()},
      {buffer.get(), standin::ObjectKind::PixelBuffer, CVPixelBufferGetTypeID()},
      {description.get(), standin::ObjectKind::FormatDescription, CMFormatDescriptionGetTypeID()},
      {sample.get(), standin::ObjectKind::SampleBuffer, CMSampleBufferGetTypeID()},
      {queue.get(), standin::ObjectKind::SimpleQueue, CMSimpleQueueGetTypeID()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(CFGetTypeID(c.object), c.typeID);
    const int64_t live = standin::liveObjects(c.kind);
    // At least 1 rather than exactly 1, because other objects of the kind may be alive. The
    // attributes alone hold several numbers, for example.
    EXPECT_GE(live, 1);
    // A balanced retain and release must leave the live count alone, since it counts objects and
    // not references.
    CFRetain(c.object);
    CFRelease(c.object);
    EXPECT_EQ(standin::liveObjects(c.kind), live);
  }
  const CFTypeID ids[] = {CFStringGetTypeID(),       CFNumberGetTypeID(),          CFDictionaryGetTypeID(),
                          CVPixelBufferGetTypeID(),  CVPixelBufferPoolGetTypeID(), CMFormatDescriptionGetTypeID(),
                          CMSampleBufferGetTypeID(), CMSimpleQueueGetTypeID()};
  // Starting j at i + 1 compares each pair once and never an id with itself: 8 ids give 28
  // comparisons. Two kinds sharing an id would make CFGetTypeID useless for telling them apart.
  for (size_t i = 0; i < std::size(ids); ++i) {
    for (size_t j = i + 1; j < std::size(ids); ++j) {
      EXPECT_NE(ids[i], ids[j]);
    }
  }
}

TEST_F(ObjectModelTest, ConstantKeysAreImmortalAndNotCountedLive) {
  const int64_t before = standin::liveObjects(standin::ObjectKind::String);
  for (CFStringRef key : {kCVPixelBufferWidthKey, kCVPixelBufferHeightKey, kCVPixelBufferPixelFormatTypeKey,
                          kCVPixelBufferBytesPerRowAlignmentKey, kCVPixelBufferIOSurfacePropertiesKey}) {
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(CFGetTypeID(key), CFStringGetTypeID());
    CFRelease(key);  // an extra release must not destroy a constant
    CFRelease(key);
    // Reading the length after two unmatched releases shows that the key is still a usable string
    // and not just a non-null pointer.
    EXPECT_GT(CFStringGetLength(key), 0);
  }
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::String), before);
}

// Count_ is used as the end of the enumeration, so a kind added before it joins the sum without a
// change here.
TEST_F(ObjectModelTest, LiveCountsAddUpOverAllKinds) {
  int64_t sum = 0;
  for (int kind = 0; kind < static_cast<int>(standin::ObjectKind::Count_); ++kind) {
    sum += standin::liveObjects(static_cast<standin::ObjectKind>(kind));
  }
  EXPECT_EQ(standin::liveObjects(), sum);
}

TEST_F(ObjectModelDeathTest, NullOrDeadReferencesAbortWithAMessage) {
  // The threadsafe style starts the test binary afresh for each death statement instead of only
  // forking, so the child does not inherit the state of other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(CFRelease(nullptr), "CFRelease called with NULL");
  EXPECT_DEATH(CFRetain(nullptr), "CFRetain called with NULL");
  // The count runs 1, 2, 1, 0, and the last release then hits a string that is already destroyed.
  // The empty pattern matches any output, so this checks only that the process dies, not what it
  // prints.
  EXPECT_DEATH(
      {
        CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, "once", kCFStringEncodingUTF8);
        CFRetain(text);
        CFRelease(text);
        CFRelease(text);
        CFRelease(text);  // one more than it was retained
      },
      "");
}

}  // namespace
}  // namespace media_test
