#include <CoreMedia/CoreMedia.h>

#include "support/EntryPoint.h"

const CMTime kCMTimeInvalid{0, 0, 0, 0};

CMTime CMTimeMake(int64_t value, int32_t timescale) {
  standin::faults::enter<"CMTimeMake">();
  // A time needs a positive timescale; anything else has no meaning.
  if (timescale <= 0) {
    return kCMTimeInvalid;
  }
  return CMTime{value, timescale, kCMTimeFlags_Valid, 0};
}

int32_t CMTimeCompare(CMTime a, CMTime b) {
  standin::faults::enter<"CMTimeCompare">();
  const bool aValid = CMTIME_IS_VALID(a) && a.timescale > 0;
  const bool bValid = CMTIME_IS_VALID(b) && b.timescale > 0;
  if (!aValid || !bValid) {
    return static_cast<int32_t>(aValid) - static_cast<int32_t>(bValid);
  }
  if (a.epoch != b.epoch) {
    return a.epoch < b.epoch ? -1 : 1;
  }
  // Cross-multiplied in 128 bits: exact for every value and timescale.
  __extension__ typedef __int128 Wide;
  const Wide left = static_cast<Wide>(a.value) * b.timescale;
  const Wide right = static_cast<Wide>(b.value) * a.timescale;
  return left < right ? -1 : (left > right ? 1 : 0);
}
