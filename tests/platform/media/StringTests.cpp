// CF strings: UTF-8 text, case-insensitive comparison, and conversion back to
// C text only when all of it fits.
#include <cstring>
#include <string>

#include "MediaTestSupport.h"

namespace media_test {
namespace {

using StringTest = MediaTest;

// Passes C text into CF strings and back, and checks creation, length, ordering and the copy out
// to a buffer. Strings come mostly from the string helper, which yields an empty reference when
// creation fails, so a plain truth test is enough. Three sizes must be kept apart throughout:
// UTF-8 bytes, UTF-16 units, and the buffer size including the NUL. The last test injects faults
// into creation itself.
TEST_F(StringTest, CreatesOnlyFromWellFormedUtf8) {
  EXPECT_TRUE(string("Kestro Camera Sink"));
  EXPECT_TRUE(string(""));
  // The literal is split before the e because a hex escape takes in every hex digit that follows,
  // and e is one.
  EXPECT_TRUE(
      string("Gr\xC3\xBC\xC3\x9F"
             "e"));  // Grüße
  // In order: a lead byte without its continuation, an overlong form, an encoded surrogate, a byte
  // that UTF-8 never uses, and a stray continuation byte after good text.
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xFF", "ab\x80"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, bad, kCFStringEncodingUTF8), nullptr);
  }
  EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, nullptr, kCFStringEncodingUTF8), nullptr);
  EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, "text", 0x0600 /* ASCII */), nullptr);
}

TEST_F(StringTest, LengthCountsUtf16Units) {
  EXPECT_EQ(CFStringGetLength(string("").get()), 0);
  EXPECT_EQ(CFStringGetLength(string("abc").get()), 3);
  // Two bytes but one unit, so the length cannot be used to size a UTF-8 buffer.
  EXPECT_EQ(CFStringGetLength(string("\xC3\xBC").get()), 1);          // ü
  EXPECT_EQ(CFStringGetLength(string("\xF0\x9F\x93\xB7").get()), 2);  // a camera emoji: a surrogate pair
}

TEST_F(StringTest, CompareOrdersBytesAndFoldsAsciiCaseOnRequest) {
  struct Case {
    const char* a;
    const char* b;
    CFStringCompareFlags options;
    CFComparisonResult expected;
  };
  // Bytes compare as unsigned: z is 0x7A and 0xC3 is larger, while as signed chars the order would
  // flip. The '[' row fixes the direction of folding. '[' is 0x5B, below 'a' at 0x61 but above 'A'
  // at 0x41, so folding to upper case would give the opposite answer.
  const Case cases[] = {
      {"5B6F0000-AAAA-4BBB-8CCC-DDDDEEEEFFFF", "5b6f0000-aaaa-4bbb-8ccc-ddddeeeeffff", kCFCompareCaseInsensitive,
       kCFCompareEqualTo},
      {"5B6F0000-AAAA-4BBB-8CCC-DDDDEEEEFFFF", "5b6f0000-aaaa-4bbb-8ccc-ddddeeeeffff", 0, kCFCompareLessThan},
      {"abc", "abc", 0, kCFCompareEqualTo},
      {"abc", "abd", 0, kCFCompareLessThan},
      {"abd", "abc", kCFCompareCaseInsensitive, kCFCompareGreaterThan},
      {"ab", "abc", 0, kCFCompareLessThan},
      {" ABC", "abc", kCFCompareCaseInsensitive, kCFCompareLessThan},
      {"z", "\xC3\xBC", 0, kCFCompareLessThan},                   // non-ASCII sorts after ASCII
      {"[", "a", kCFCompareCaseInsensitive, kCFCompareLessThan},  // '[' sits between 'Z' and 'a'
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CFStringCompare(string(c.a).get(), string(c.b).get(), c.options), c.expected);
  }
}

TEST_F(StringTest, GetCStringSucceedsOnlyWhenTextAndNulFit) {
  // 255 characters and the NUL fill the 256 bytes exactly, and one character more must fail.
  const std::string name255(255, 'n');
  const auto text = string(name255.c_str());
  char buffer[256];
  ASSERT_TRUE(CFStringGetCString(text.get(), buffer, sizeof buffer, kCFStringEncodingUTF8));
  EXPECT_EQ(std::string(buffer), name255);

  const std::string name256(256, 'n');
  // Filling the buffer with x first shows that the zero found afterwards was written by the failed
  // call and not left over.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_FALSE(CFStringGetCString(string(name256.c_str()).get(), buffer, sizeof buffer, kCFStringEncodingUTF8));
  EXPECT_EQ(buffer[0], '\0');  // no truncated text left for a careless caller

  // Multi-byte text needs its UTF-8 size, not its length.
  char small[3];
  // The text has length 2, which with a NUL would seem to fit in 3 bytes, but it needs 4 bytes and
  // a NUL.
  EXPECT_FALSE(CFStringGetCString(string("\xC3\xBC\xC3\xBC").get(), small, sizeof small, kCFStringEncodingUTF8));
  EXPECT_FALSE(CFStringGetCString(text.get(), buffer, 0, kCFStringEncodingUTF8));
  EXPECT_FALSE(CFStringGetCString(text.get(), nullptr, 256, kCFStringEncodingUTF8));
}

TEST_F(StringTest, CreateHonoursFaultsAndProduceNothing) {
  // Each fault is armed for a single call, so the first two creations fail in different ways and
  // the third works again. The call count of 3 shows that faulted calls are counted too.
  standin::produceNothing("CFStringCreateWithCString", 1);
  EXPECT_FALSE(string("a"));
  standin::failCall("CFStringCreateWithCString", -1, 1);
  EXPECT_FALSE(string("a"));
  EXPECT_TRUE(string("a"));
  EXPECT_EQ(standin::callCount("CFStringCreateWithCString"), 3);
}

}  // namespace
}  // namespace media_test
