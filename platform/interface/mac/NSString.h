// Foundation: the string operations the product uses, over std::string
// (text is std::string throughout the class interfaces).
#pragma once

#include <mac/NSObjCRuntime.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace mac {

using NSStringCompareOptions = NSUInteger;
constexpr NSStringCompareOptions NSCaseInsensitiveSearch = 1;
constexpr NSStringCompareOptions NSLiteralSearch = 2;
// Runs of digits compare by their numeric value: "1.9" sorts before "1.10".
constexpr NSStringCompareOptions NSNumericSearch = 64;

class NSString {
 public:
  NSString() = delete;

  // stringWithFormat: with text arguments only: %@ and %s take the next
  // argument, %% is a percent sign. Any other conversion, or a count of
  // arguments that differs from the conversions, aborts with a message: on
  // the platform it is undefined behaviour.
  template <typename... Texts>
  static std::string stringWithFormat(std::string_view format, const Texts&... arguments) {
    return stringWithFormatArguments(format, {std::string_view(arguments)...});
  }
  static std::string stringWithFormatArguments(std::string_view format,
                                               std::initializer_list<std::string_view> arguments);

  // [a compare:b options:options]. Case-insensitive search folds ASCII letters only.
  static NSComparisonResult compare(std::string_view a, std::string_view b, NSStringCompareOptions options = 0);
  static NSComparisonResult caseInsensitiveCompare(std::string_view a, std::string_view b) {
    return compare(a, b, NSCaseInsensitiveSearch);
  }
  static bool isEqualToString(std::string_view a, std::string_view b) { return a == b; }
  // Case-sensitive; every text has the empty prefix.
  static bool hasPrefix(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
};

}  // namespace mac
