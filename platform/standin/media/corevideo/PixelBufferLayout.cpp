/*
 * Turns a caller's attribute dictionary into plain optional values, and a size, format and
 * alignment into the byte layout of a pixel buffer. The two steps are separate, so the caller
 * decides between them which size and format win. Each reports a CVReturn, and its output is meant
 * to be used only on success.
 */
#include "PixelBufferLayout.h"

#include "media/corefoundation/CFDictionary.h"
#include "media/corefoundation/CFNumber.h"
#include "media/corefoundation/CFString.h"

const CFStringRef kCVPixelBufferWidthKey = __CFString::constant("Width");
const CFStringRef kCVPixelBufferHeightKey = __CFString::constant("Height");
const CFStringRef kCVPixelBufferPixelFormatTypeKey = __CFString::constant("PixelFormatType");
const CFStringRef kCVPixelBufferBytesPerRowAlignmentKey = __CFString::constant("BytesPerRowAlignment");
const CFStringRef kCVPixelBufferIOSurfacePropertiesKey = __CFString::constant("IOSurfaceProperties");

namespace standin::media {
namespace {

// Absent stays empty; present must be an integral number.
bool readInteger(const __CFDictionary& dictionary, CFStringRef key, std::optional<int64_t>& out) {
  const void* value = dictionary.find(key);
  if (value == nullptr) {
    return true;
  }
  // A value that is present but not an exact integer leaves out empty and fails, which keeps it
  // distinct from an absent key.
  out = exactInteger(value);
  return out.has_value();
}

// For example, 5000 to a multiple of 64: 5063 / 64 is 79, giving 5056. The multiple must not be
// zero.
size_t roundUp(size_t value, size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

}  // namespace

CVReturn readPixelBufferAttributes(CFDictionaryRef dictionary, PixelBufferAttributes& out) {
  // Cleared first, so a reused struct keeps no old values and a null dictionary means no
  // attributes.
  out = {};
  if (dictionary == nullptr) {
    return kCVReturnSuccess;
  }
  const auto* attributes = CFObject::as<__CFDictionary>(dictionary);
  if (attributes == nullptr) {
    return kCVReturnInvalidArgument;
  }
  // Stops at the first bad entry, so on failure the earlier fields may already be filled.
  if (!readInteger(*attributes, kCVPixelBufferWidthKey, out.width) ||
      !readInteger(*attributes, kCVPixelBufferHeightKey, out.height) ||
      !readInteger(*attributes, kCVPixelBufferPixelFormatTypeKey, out.pixelFormat) ||
      !readInteger(*attributes, kCVPixelBufferBytesPerRowAlignmentKey, out.bytesPerRowAlignment)) {
    return kCVReturnInvalidArgument;
  }
  // Any value asks for surface backing; the platform's default properties apply.
  out.ioSurface = attributes->find(kCVPixelBufferIOSurfacePropertiesKey) != nullptr;
  return kCVReturnSuccess;
}

CVReturn makePixelBufferLayout(int64_t width, int64_t height, int64_t pixelFormat,
                               std::optional<int64_t> bytesPerRowAlignment, size_t extraBytesPerRow, bool ioSurface,
                               PixelBufferLayout& out) {
  if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension) {
    return kCVReturnInvalidArgument;
  }
  if (pixelFormat != kCVPixelFormatType_32BGRA) {
    return kCVReturnInvalidPixelFormat;
  }
  // No alignment and an alignment of 0 mean the same: rows are not rounded.
  const int64_t alignment = bytesPerRowAlignment.value_or(0);
  if (alignment < 0 || alignment > kMaxAlignment || extraBytesPerRow > kMaxExtraBytesPerRow) {
    return kCVReturnInvalidArgument;
  }
  size_t bytesPerRow = static_cast<size_t>(width) * 4;
  if (alignment > 0) {
    // The alignment itself is first raised to a multiple of 16. A width of 1001 with alignment 20
    // gives 4004 bytes, rounded to a multiple of 32: 4032.
    bytesPerRow = roundUp(bytesPerRow, roundUp(static_cast<size_t>(alignment), 16));
  }
  // Added after rounding, so the final row length need not be a multiple of the alignment: 4032
  // plus 8 is 4040.
  bytesPerRow += extraBytesPerRow;
  // Width, height, alignment and extra bytes were each capped above, before this product is
  // formed. Too large a total counts as a failed allocation, not as a bad argument.
  if (bytesPerRow * static_cast<size_t>(height) > kMaxDataSize) {
    return kCVReturnAllocationFailed;
  }
  out.width = static_cast<size_t>(width);
  out.height = static_cast<size_t>(height);
  out.pixelFormat = kCVPixelFormatType_32BGRA;
  out.bytesPerRow = bytesPerRow;
  out.dataSize = bytesPerRow * out.height;
  out.ioSurface = ioSurface;
  return kCVReturnSuccess;
}

}  // namespace standin::media
