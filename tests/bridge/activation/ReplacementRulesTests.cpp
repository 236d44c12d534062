/*
 * Checks two rules over the same pair of optional versions: whether to replace the installed
 * extension, and whether the installed one is equal or newer. The order of versions is passed in
 * as a function, here the platform's numeric comparison.
 */
#include <mac/NSString.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "activation/ReplacementRules.h"

namespace kestro::bridge {
namespace {

// The order the bridge passes in: the platform's numeric search.
long NumericOrder(const std::string& a, const std::string& b) {
  return mac::NSString::compare(a, b, mac::NSNumericSearch);
}

TEST(ReplacementRules, ReplacesOnlyAStrictlyOlderInstalledVersion) {
  // keeps: a cancel keeps an installed extension as new as the bundled one.
  const struct {
    std::optional<std::string> installed;
    std::optional<std::string> bundled;
    ReplacementAnswer expected;
    // Not simply the opposite of replace: with a missing version the answer is cancel, yet keeps
    // is false because nothing could be compared. Versions 2 and 2 give cancel with keeps true.
    bool keeps;
  } cases[] = {
      {"1.9", "1.10", ReplacementAnswer::replace, false},    {"1", "2", ReplacementAnswer::replace, false},
      {"2", "2", ReplacementAnswer::cancel, true},           {"3", "2", ReplacementAnswer::cancel, true},
      {"1.10", "1.9", ReplacementAnswer::cancel, true},      {std::nullopt, "2", ReplacementAnswer::cancel, false},
      {"2", std::nullopt, ReplacementAnswer::cancel, false}, {std::nullopt, std::nullopt, ReplacementAnswer::cancel, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecideReplacement(c.installed, c.bundled, NumericOrder), c.expected)
        << c.installed.value_or("(none)") << " -> " << c.bundled.value_or("(none)");
    EXPECT_EQ(InstalledIsEqualOrNewer(c.installed, c.bundled, NumericOrder), c.keeps)
        << c.installed.value_or("(none)") << " -> " << c.bundled.value_or("(none)");
  }
}

TEST(ReplacementRules, AMissingVersionNeverReachesTheComparison) {
  int comparisons = 0;
  // Counts calls while returning the real order, so the test can tell that a missing version is
  // settled beforehand and that two present ones are compared once.
  VersionOrder counting = [&](const std::string& a, const std::string& b) {
    ++comparisons;
    return NumericOrder(a, b);
  };
  DecideReplacement(std::nullopt, "1.0", counting);
  DecideReplacement("1.0", std::nullopt, counting);
  EXPECT_EQ(comparisons, 0);
  DecideReplacement("1.0", "1.1", counting);
  EXPECT_EQ(comparisons, 1);
}

}  // namespace
}  // namespace kestro::bridge
