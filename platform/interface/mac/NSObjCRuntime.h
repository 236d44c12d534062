// Foundation: the basic scalar types and the comparison result.
#pragma once

namespace mac {

using NSInteger = long;
using NSUInteger = unsigned long;

enum NSComparisonResult : NSInteger {
  NSOrderedAscending = -1,
  NSOrderedSame = 0,
  NSOrderedDescending = 1,
};

}  // namespace mac
