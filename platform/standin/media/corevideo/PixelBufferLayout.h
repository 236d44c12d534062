// What shapes a pixel buffer: the attributes a caller gives, read from their
// dictionary, and the memory layout that follows from them.
#pragma once

#include <CoreVideo/CoreVideo.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace standin::media {

struct PixelBufferAttributes {
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  std::optional<int64_t> pixelFormat;
  std::optional<int64_t> bytesPerRowAlignment;
  bool ioSurface = false;
};

// kCVReturnInvalidArgument when a present entry has the wrong type; NULL is no attributes.
CVReturn readPixelBufferAttributes(CFDictionaryRef dictionary, PixelBufferAttributes& out);

struct PixelBufferLayout {
  size_t width = 0;
  size_t height = 0;
  OSType pixelFormat = 0;
  size_t bytesPerRow = 0;
  size_t dataSize = 0;
  bool ioSurface = false;
};

// Limits that keep every size computation far from overflow.
constexpr int64_t kMaxDimension = 16384;
constexpr int64_t kMaxAlignment = 1 << 20;
constexpr size_t kMaxExtraBytesPerRow = size_t{1} << 20;
constexpr size_t kMaxDataSize = size_t{1} << 30;

// Rows hold width*4 bytes, rounded up to the alignment when one is given (an
// alignment is itself rounded up to a multiple of 16), plus `extraBytesPerRow`.
// Only 'BGRA' is supported; a frame past kMaxDataSize is an allocation failure.
CVReturn makePixelBufferLayout(int64_t width, int64_t height, int64_t pixelFormat,
                               std::optional<int64_t> bytesPerRowAlignment, size_t extraBytesPerRow, bool ioSurface,
                               PixelBufferLayout& out);

}  // namespace standin::media
