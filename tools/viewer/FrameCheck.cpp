#include "FrameCheck.h"

#include <array>
#include <cstring>

#include "KestroStreamContract.h"
#include "TestPattern.h"

namespace kestro::viewer {
namespace {

// A row of the extension's placeholder pixel, so a placeholder of another
// colour still counts as black here.
const std::array<uint8_t, cameraFormat.bytesPerRow()>& blackRow() {
  static const auto row = [] {
    std::array<uint8_t, cameraFormat.bytesPerRow()> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = placeholderPixel[i % sizeof(placeholderPixel)];
    }
    return bytes;
  }();
  return row;
}

}  // namespace

bool isContractFrame(const FrameView& frame) {
  return frame.base != nullptr && frame.width == static_cast<size_t>(cameraFormat.width) &&
         frame.height == static_cast<size_t>(cameraFormat.height) && frame.pixelFormat == cameraFormat.pixelFormat &&
         frame.bytesPerRow >= cameraFormat.bytesPerRow();
}

// Needs a frame that passed isContractFrame(): it compares one packed row length per row and skips
// stride padding.
bool isBlack(const FrameView& frame) {
  const auto& black = blackRow();
  for (size_t y = 0; y < frame.height; ++y) {
    if (std::memcmp(frame.base + y * frame.bytesPerRow, black.data(), black.size()) != 0) {
      return false;
    }
  }
  return true;
}

FrameFacts classifyFrame(const FrameView& frame, bool checkPattern) {
  FrameFacts facts;
  if (!isContractFrame(frame)) {
    return facts;
  }
  facts.patternNumber = pattern::readNumber(frame.base);
  // A frame with the pattern's marker cannot be black; skip the scan.
  facts.kind = !facts.patternNumber && isBlack(frame) ? FrameKind::Black : FrameKind::Producer;
  if (checkPattern && facts.patternNumber) {
    facts.patternExact = pattern::matches(frame.base, frame.bytesPerRow, *facts.patternNumber);
  }
  return facts;
}

}  // namespace kestro::viewer
