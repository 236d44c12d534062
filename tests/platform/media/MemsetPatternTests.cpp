// memset_pattern16 repeats the pattern from the destination's first byte,
// whatever the length and alignment, and writes nothing past the end.
#include <vector>

#include "MediaTestSupport.h"

namespace media_test {
namespace {

TEST(MemsetPatternTest, RepeatsThePatternOverExactlyTheLength) {
  const unsigned char pattern[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                     0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0xFF};
  for (size_t offset : {0, 1, 3, 8, 15}) {
    // The last three are long enough for the fill that bypasses the cache.
    for (size_t length : {0, 1, 15, 16, 17, 63, 64, 65, 100, 1000, 4099, 1 << 20, (1 << 20) + 7, 3686400 + 13}) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << length);
      std::vector<unsigned char> memory(offset + length + 32, 0xEE);
      memset_pattern16(memory.data() + offset, pattern, length);
      for (size_t i = 0; i < memory.size(); ++i) {
        const bool inside = i >= offset && i < offset + length;
        ASSERT_EQ(memory[i], inside ? pattern[(i - offset) % 16] : 0xEE) << "at " << i;
      }
    }
  }
}

TEST(MemsetPatternTest, FillsAFrameWithOpaqueBlack) {
  const unsigned char black[16] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
  std::vector<unsigned char> frame(5120 * 720, 0x7F);
  memset_pattern16(frame.data(), black, frame.size());
  for (size_t i = 0; i < frame.size(); i += 4) {
    ASSERT_EQ(frame[i] | frame[i + 1] | frame[i + 2], 0) << "at " << i;
    ASSERT_EQ(frame[i + 3], 0xFF) << "at " << i;
  }
}

}  // namespace
}  // namespace media_test
