#include <CoreVideo/CoreVideo.h>

#include <cstring>

#include "EntryPoint.h"

void memset_pattern16(void* destination, const void* pattern16, size_t length) {
  standin::faults::enter<"memset_pattern16">();
  if (length == 0) {
    return;
  }
  auto* out = static_cast<unsigned char*>(destination);
  unsigned char pattern[16];
  std::memcpy(pattern, pattern16, sizeof pattern);
  // Fixed-size copies from a local become 16-byte register stores; four per turn keep the store unit busy.
  size_t done = 0;
  for (; done + 64 <= length; done += 64) {
    std::memcpy(out + done, pattern, 16);
    std::memcpy(out + done + 16, pattern, 16);
    std::memcpy(out + done + 32, pattern, 16);
    std::memcpy(out + done + 48, pattern, 16);
  }
  for (; done + 16 <= length; done += 16) {
    std::memcpy(out + done, pattern, 16);
  }
  std::memcpy(out + done, pattern, length - done);
}
