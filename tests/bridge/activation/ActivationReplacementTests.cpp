/*
 * Checks DecideReplacement, which chooses between replacing an installed extension and canceling.
 * The version order is passed in as a function, so the tests supply the platform's numeric
 * comparison and can also count how often it is used.
 */
#include <mac/NSString.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ZovaVavoRiveActivationReplacement.h"

namespace kestro::bridge {
namespace {

// The order the bridge passes in: the platform's numeric search.
long NumericOrder(const std::string& a, const std::string& b) {
  return mac::NSString::compare(a, b, mac::NSNumericSearch);
}

TEST(ActivationReplacement, ReplacesOnlyAStrictlyOlderInstalledVersion) {
  // Numeric order matters for 1.9 against 1.10: a plain text comparison would put 1.10 first and
  // reverse both answers.
  const struct {
    std::optional<std::string> installed;
    std::optional<std::string> bundled;
    ReplacementAnswer expected;
  } cases[] = {
      {"1.9", "1.10", ReplacementAnswer::replace},    {"1", "2", ReplacementAnswer::replace},
      {"2", "2", ReplacementAnswer::cancel},          {"3", "2", ReplacementAnswer::cancel},
      {"1.10", "1.9", ReplacementAnswer::cancel},     {std::nullopt, "2", ReplacementAnswer::cancel},
      {"2", std::nullopt, ReplacementAnswer::cancel}, {std::nullopt, std::nullopt, ReplacementAnswer::cancel},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecideReplacement(c.installed, c.bundled, NumericOrder), c.expected)
        << c.installed.value_or("(none)") << " -> " << c.bundled.value_or("(none)");
  }
}

TEST(ActivationReplacement, AMissingVersionNeverReachesTheComparison) {
  int comparisons = 0;
  // Wraps the real order and counts calls. A missing version on either side must be settled
  // without it, while two present versions need exactly one call.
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
