// Numbers convert between types and report a lossy conversion; dictionaries
// hold their own references and find string keys by their text.
#include <cmath>
#include <limits>

#include "MediaTestSupport.h"

namespace media_test {
namespace {

using NumberTest = MediaTest;
using DictionaryTest = MediaTest;

TEST_F(NumberTest, ValuesReadBackInAnyTypeAndLossIsReported) {
  const auto bgra = number(kCVPixelFormatType_32BGRA);
  int32_t narrow = 0;
  EXPECT_TRUE(CFNumberGetValue(bgra.get(), kCFNumberSInt32Type, &narrow));
  EXPECT_EQ(narrow, 0x42475241);
  // 0x42475241 needs 31 bits, so it fits the 32-bit read above but not this 16-bit one.
  int16_t shorter = 0;
  EXPECT_FALSE(CFNumberGetValue(bgra.get(), kCFNumberSInt16Type, &shorter));

  // 2^40 is above the 32-bit maximum of 2^31 - 1. The read returns false yet still writes the
  // output, clamped to that maximum. A double holds 2^40 exactly, so the later comparison needs no
  // tolerance.
  const auto big = number(int64_t{1} << 40);
  EXPECT_FALSE(CFNumberGetValue(big.get(), kCFNumberSInt32Type, &narrow));
  EXPECT_EQ(narrow, std::numeric_limits<int32_t>::max());
  double real = 0;
  EXPECT_TRUE(CFNumberGetValue(big.get(), kCFNumberDoubleType, &real));
  EXPECT_EQ(real, std::ldexp(1.0, 40));

  const double half = 2.5;
  const auto fraction = CFReference<CFNumberRef>(CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &half));
  int64_t whole = 0;
  // Dropping the fraction counts as loss: 2.5 is written as 2 and the call returns false.
  EXPECT_FALSE(CFNumberGetValue(fraction.get(), kCFNumberSInt64Type, &whole));
  EXPECT_EQ(whole, 2);
  const double huge = 1e300;
  const auto tooBig = CFReference<CFNumberRef>(CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &huge));
  // 1e300 is far beyond the 64-bit range of about 9.2e18, so the result is clamped as in the
  // integer case.
  EXPECT_FALSE(CFNumberGetValue(tooBig.get(), kCFNumberSInt64Type, &whole));
  EXPECT_EQ(whole, std::numeric_limits<int64_t>::max());

  EXPECT_EQ(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, nullptr), nullptr);
  EXPECT_FALSE(CFNumberGetValue(nullptr, kCFNumberSInt32Type, &narrow));
}

TEST_F(DictionaryTest, HoldsItsOwnReferencesToKeysAndValues) {
  auto key = string("Width");
  auto value = number(1280);
  auto held = dictionary({{key.get(), value.get()}});
  ASSERT_TRUE(held);
  // One reference belongs to the test's wrapper and one to the dictionary.
  EXPECT_EQ(CFGetRetainCount(key.get()), 2);
  EXPECT_EQ(CFGetRetainCount(value.get()), 2);
  CFNumberRef borrowed = value.get();
  key.reset();
  value.reset();
  EXPECT_EQ(CFDictionaryGetValue(held.get(), kCVPixelBufferWidthKey), borrowed);  // equal text, other object
  // Counted after key.reset(), when the dictionary holds the last reference to the key string.
  // Releasing the dictionary must therefore lower the string count by exactly one.
  const int64_t strings = standin::liveObjects(standin::ObjectKind::String);
  held.reset();
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::String), strings - 1);
}

TEST_F(DictionaryTest, LookupAndCount) {
  auto one = number(1);
  auto two = number(2);
  auto empty = dictionary({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(CFDictionaryGetCount(empty.get()), 0);
  EXPECT_EQ(CFDictionaryGetValue(empty.get(), kCVPixelBufferWidthKey), nullptr);

  // A repeated key keeps the later value, once.
  auto twice = dictionary({{kCVPixelBufferWidthKey, one.get()}, {kCVPixelBufferWidthKey, two.get()}});
  EXPECT_EQ(CFDictionaryGetCount(twice.get()), 1);
  EXPECT_EQ(CFDictionaryGetValue(twice.get(), kCVPixelBufferWidthKey), two.get());
  // Only the test's own reference is left, so the replaced value is not kept alive by the
  // dictionary.
  EXPECT_EQ(CFGetRetainCount(one.get()), 1);
  EXPECT_EQ(CFDictionaryGetValue(twice.get(), kCVPixelBufferHeightKey), nullptr);
  EXPECT_EQ(CFDictionaryGetValue(twice.get(), string("width").get()), nullptr);  // keys are case-sensitive
  // A non-string key matches only itself.
  auto byNumber = dictionary({{one.get(), two.get()}});
  EXPECT_EQ(CFDictionaryGetValue(byNumber.get(), one.get()), two.get());
  EXPECT_EQ(CFDictionaryGetValue(byNumber.get(), number(1).get()), nullptr);
}

TEST_F(DictionaryTest, RefusesNullEntries) {
  auto one = number(1);
  const void* keys[] = {kCVPixelBufferWidthKey};
  const void* nullValue[] = {nullptr};
  // The results are compared with null and not wrapped. If a call did return a dictionary, nothing
  // would release it, and the fixture's live object check would fail too.
  EXPECT_EQ(CFDictionaryCreate(kCFAllocatorDefault, keys, nullValue, 1, &kCFTypeDictionaryKeyCallBacks,
                               &kCFTypeDictionaryValueCallBacks),
            nullptr);
  // Missing arrays are refused here because the count is 1; dictionary({}) shows that a count of
  // zero succeeds.
  EXPECT_EQ(CFDictionaryCreate(kCFAllocatorDefault, nullptr, nullptr, 1, &kCFTypeDictionaryKeyCallBacks,
                               &kCFTypeDictionaryValueCallBacks),
            nullptr);
  // The keys also serve as values so that both arrays are valid and only the negative count can
  // cause the refusal.
  EXPECT_EQ(CFDictionaryCreate(kCFAllocatorDefault, keys, keys, -1, &kCFTypeDictionaryKeyCallBacks,
                               &kCFTypeDictionaryValueCallBacks),
            nullptr);
}

}  // namespace
}  // namespace media_test
