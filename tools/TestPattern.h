// The test pattern that the demo, the end-to-end tests and the benchmarks
// push: a moving picture (scrolling gradients under a drifting checkerboard)
// whose frame number sits in the first four pixels of row 0, so a reader can
// rebuild the exact frame and compare it byte for byte. tools/testPattern.js
// draws the same frames; keep the two in step.
//
// Pixel (x, y) of frame n, memory order B G R A, every sum modulo 256:
//   B = x + 3n    G = y + n    A = FF
//   R = E0 where bit 5 of (x + 2n) differs from bit 5 of y, else 24(x/256) + 40(y/256)
// Row 0, pixels k = 0..3: B = byte k of n (little end first), G = 4B, R = 53, A = FF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "KestroStreamContract.h"

namespace kestro::pattern {

// Frames of the camera's format; the formula below is for BGRA pixels.
static_assert(cameraFormat.pixelFormat == pixelFormatBGRA);
inline constexpr uint32_t kWidth = static_cast<uint32_t>(cameraFormat.width);
inline constexpr uint32_t kHeight = static_cast<uint32_t>(cameraFormat.height);
inline constexpr size_t kRowBytes = cameraFormat.bytesPerRow();
inline constexpr uint8_t kMarkerGreen = 0x4B;
inline constexpr uint8_t kMarkerRed = 0x53;
inline constexpr uint32_t kNumberPixels = 4;

// One row of frame `number` into `row` (kRowBytes bytes).
inline void drawRow(uint8_t* row, uint32_t y, uint32_t number) {
  const uint8_t green = static_cast<uint8_t>(y + number);
  const uint32_t yBit = (y >> 5) & 1u;
  const uint8_t tile = static_cast<uint8_t>(40u * (y >> 8));
  for (uint32_t x = 0; x < kWidth; ++x) {
    uint8_t* pixel = row + static_cast<size_t>(x) * 4;
    const bool checker = (((x + 2u * number) >> 5) & 1u) != yBit;
    pixel[0] = static_cast<uint8_t>(x + 3u * number);
    pixel[1] = green;
    pixel[2] = checker ? uint8_t{0xE0} : static_cast<uint8_t>(tile + 24u * (x >> 8));
    pixel[3] = 0xFF;
  }
  if (y == 0) {
    for (uint32_t k = 0; k < kNumberPixels; ++k) {
      uint8_t* pixel = row + static_cast<size_t>(k) * 4;
      pixel[0] = static_cast<uint8_t>(number >> (8 * k));
      pixel[1] = kMarkerGreen;
      pixel[2] = kMarkerRed;
      pixel[3] = 0xFF;
    }
  }
}

// The frame number that row 0 carries, when its marker is there.
inline std::optional<uint32_t> readNumber(const uint8_t* row0) {
  uint32_t number = 0;
  for (uint32_t k = 0; k < kNumberPixels; ++k) {
    const uint8_t* pixel = row0 + static_cast<size_t>(k) * 4;
    if (pixel[1] != kMarkerGreen || pixel[2] != kMarkerRed || pixel[3] != 0xFF) {
      return std::nullopt;
    }
    number |= static_cast<uint32_t>(pixel[0]) << (8 * k);
  }
  return number;
}

// True when every row equals frame `number` of the pattern.
inline bool matches(const uint8_t* base, size_t bytesPerRow, uint32_t number) {
  uint8_t expected[kRowBytes];
  for (uint32_t y = 0; y < kHeight; ++y) {
    drawRow(expected, y, number);
    if (std::memcmp(base + static_cast<size_t>(y) * bytesPerRow, expected, kRowBytes) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace kestro::pattern
