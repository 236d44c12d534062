/*
 * Checks text formatting, comparison and prefix matching, called as static functions on NSString
 * with ordinary C++ strings. Formatting is checked both for its results and for aborting with a
 * message when arguments and conversions do not match. Comparison runs from a table that pairs two
 * texts with option flags and the expected order, and prefix matching from a table of paths.
 */
#include <mac/NSString.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using mac::NSString;

TEST(StringFormat, FillsTextConversionsInOrder) {
  EXPECT_EQ(NSString::stringWithFormat("%@ must be installed in /Applications before activating %@.", "Kestro Live",
                                       std::string("Kestro Camera")),
            "Kestro Live must be installed in /Applications before activating Kestro Camera.");
  EXPECT_EQ(NSString::stringWithFormat("Contents/Library/SystemExtensions/%s.systemextension", "com.x-extension"),
            "Contents/Library/SystemExtensions/com.x-extension.systemextension");
  // The doubled percent sign prints one and takes no argument, so the empty string is left for the
  // text conversion.
  EXPECT_EQ(NSString::stringWithFormat("100%% of %@", ""), "100% of ");
  EXPECT_EQ(NSString::stringWithFormat("plain"), "plain");
  // An argument is copied as it is, even when it holds a conversion itself.
  EXPECT_EQ(NSString::stringWithFormat("[%@]", "%@"), "[%@]");
}

TEST(StringFormatDeathTest, MisuseAbortsWithAMessage) {
  // A mismatch in either direction is fatal: two conversions with one argument, then one
  // conversion with two arguments.
  EXPECT_DEATH(NSString::stringWithFormat("%@ and %@", "one"), "more conversions");
  EXPECT_DEATH(NSString::stringWithFormat("%@", "one", "two"), "left over");
  EXPECT_DEATH(NSString::stringWithFormat("%d", "1"), "unsupported conversion %d");
  // The format ends straight after the percent sign, so there is no conversion character to read.
  EXPECT_DEATH(NSString::stringWithFormat("50%"), "lone");
}

struct CompareCase {
  const char* a;
  const char* b;
  // Zero means a plain literal comparison, sensitive to case and with digits taken as characters.
  mac::NSStringCompareOptions options;
  mac::NSComparisonResult expected;
};

TEST(StringCompare, OrdersAsThePlatformDoes) {
  const CompareCase cases[] = {
      {"1.9", "1.10", mac::NSNumericSearch, mac::NSOrderedAscending},
      {"1.10", "1.9", mac::NSNumericSearch, mac::NSOrderedDescending},
      {"1.9", "1.10", 0, mac::NSOrderedDescending},  // literal: '9' after '1'
      {"2", "2", mac::NSNumericSearch, mac::NSOrderedSame},
      {"3", "2", mac::NSNumericSearch, mac::NSOrderedDescending},
      {"9", "10", mac::NSNumericSearch, mac::NSOrderedAscending},
      {"1.2", "1.2.1", mac::NSNumericSearch, mac::NSOrderedAscending},
      {"007", "7", mac::NSNumericSearch, mac::NSOrderedSame},
      {"1.0b2", "1.0b10", mac::NSNumericSearch, mac::NSOrderedAscending},
      // Digit runs longer than any integer type still compare by value.
      {"123456789012345678901234567890", "123456789012345678901234567891", mac::NSNumericSearch,
       mac::NSOrderedAscending},
      {"99999999999999999999999", "100000000000000000000000", mac::NSNumericSearch, mac::NSOrderedAscending},
      {"", "", mac::NSNumericSearch, mac::NSOrderedSame},
      {"", "1", mac::NSNumericSearch, mac::NSOrderedAscending},
      {"abc", "ABC", 0, mac::NSOrderedDescending},
      {"abc", "ABC", mac::NSCaseInsensitiveSearch, mac::NSOrderedSame},
      {"9E15-ab", "9e15-AB", mac::NSCaseInsensitiveSearch, mac::NSOrderedSame},
  };
  // Under numeric search a run of digits is compared as one number: "1.9" and "1.10" agree up to
  // the dot, then 9 is less than 10. Leading zeros do not count, so "007" equals "7", and a text
  // that is the start of a longer one sorts first.
  for (const CompareCase& c : cases) {
    EXPECT_EQ(NSString::compare(c.a, c.b, c.options), c.expected)
        << '"' << c.a << "\" vs \"" << c.b << "\" options " << c.options;
  }
  EXPECT_EQ(NSString::caseInsensitiveCompare("Kestro", "kESTRO"), mac::NSOrderedSame);
}

TEST(StringPrefix, IsExactAndCaseSensitive) {
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"/Applications/Kestro Live.app", true},
      {"/Applications/Tools/Kestro Live.app", true},
      {"/applications/Kestro Live.app", false},
      {"/ApplicationsX/Kestro Live.app", false},
      {"/Applications", false},
      {"", false},
  };
  // The slash at the end of the prefix does the work: it rejects "/ApplicationsX/..." and also the
  // bare "/Applications", which is one character too short.
  for (const auto& c : cases) {
    EXPECT_EQ(NSString::hasPrefix(c.text, "/Applications/"), c.expected) << c.text;
  }
  // An empty prefix matches whatever the text is.
  EXPECT_TRUE(NSString::hasPrefix("anything", ""));
}

}  // namespace
