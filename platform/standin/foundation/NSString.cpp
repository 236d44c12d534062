/*
 * Builds strings from a small printf-like format, and orders strings byte by byte, optionally
 * ignoring ASCII case or reading digit runs as numbers. The formatter takes its arguments from
 * left to right and treats any mismatch between format and arguments as fatal. The comparison
 * walks one index per string, and the two can drift apart because equal numbers may be written
 * with different numbers of digits.
 */
#include <mac/NSString.h>

#include <cstddef>

#include "support/Fatal.h"

namespace mac {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char foldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

NSComparisonResult order(int difference) {
  return difference < 0 ? NSOrderedAscending : (difference > 0 ? NSOrderedDescending : NSOrderedSame);
}

// Compares the digit runs a[i..) and b[j..) by value, of any length, and
// moves both indices past their runs.
NSComparisonResult compareDigitRuns(std::string_view a, size_t& i, std::string_view b, size_t& j) {
  auto run = [](std::string_view text, size_t& at) {
    size_t end = at;
    while (end < text.size() && isDigit(text[end])) {
      ++end;
    }
    size_t start = at;
    // Keeps the last digit even when it is zero, so "000" becomes "0" and not an empty run.
    while (start + 1 < end && text[start] == '0') {
      ++start;
    }
    at = end;
    return text.substr(start, end - start);
  };
  std::string_view left = run(a, i);
  std::string_view right = run(b, j);
  // Without leading zeros the longer run is the larger number, so nothing is converted and nothing
  // can overflow: "007" against "12" compares "7" with "12" and is ascending.
  if (left.size() != right.size()) {
    return left.size() < right.size() ? NSOrderedAscending : NSOrderedDescending;
  }
  return order(left.compare(right));
}

}  // namespace

std::string NSString::stringWithFormatArguments(std::string_view format,
                                                std::initializer_list<std::string_view> arguments) {
  std::string text;
  const std::string_view* next = arguments.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      text += format[i];
      continue;
    }
    if (i + 1 == format.size()) {
      standin::support::fatal("stringWithFormat: format ends in a lone %%");
    }
    // The character right after the percent sign must be the conversion itself, so a width as in
    // "%5s" ends in the fatal branch.
    char conversion = format[++i];
    if (conversion == '%') {
      text += '%';
    } else if (conversion == '@' || conversion == 's') {
      if (next == arguments.end()) {
        standin::support::fatal("stringWithFormat: more conversions than the %zu arguments", arguments.size());
      }
      text += *next++;
    } else {
      standin::support::fatal("stringWithFormat: unsupported conversion %%%c", conversion);
    }
  }
  if (next != arguments.end()) {
    standin::support::fatal("stringWithFormat: %zu arguments left over", static_cast<size_t>(arguments.end() - next));
  }
  return text;
}

// With NSNumericSearch "file10" sorts after "file9", as 10 is more than 9; without it '1' against
// '9' decides the other way.
NSComparisonResult NSString::compare(std::string_view a, std::string_view b, NSStringCompareOptions options) {
  const bool numeric = (options & NSNumericSearch) != 0;
  const bool caseless = (options & NSCaseInsensitiveSearch) != 0;
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (numeric && isDigit(a[i]) && isDigit(b[j])) {
      NSComparisonResult runs = compareDigitRuns(a, i, b, j);
      if (runs != NSOrderedSame) {
        return runs;
      }
      // Both indices already stand past their runs: "a01" and "a1" go on at 3 and 2, and so
      // compare as the same.
      continue;
    }
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is signed.
    unsigned char left = static_cast<unsigned char>(caseless ? foldCase(a[i]) : a[i]);
    unsigned char right = static_cast<unsigned char>(caseless ? foldCase(b[j]) : b[j]);
    if (left != right) {
      return left < right ? NSOrderedAscending : NSOrderedDescending;
    }
    ++i;
    ++j;
  }
  const bool leftDone = i == a.size();
  const bool rightDone = j == b.size();
  if (leftDone && rightDone) {
    return NSOrderedSame;
  }
  return leftDone ? NSOrderedAscending : NSOrderedDescending;
}

}  // namespace mac
