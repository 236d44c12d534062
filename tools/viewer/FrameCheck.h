// What a received frame is: black (every pixel the placeholder's) or a producer
// frame, and for frames of the test pattern their number and whether they
// are that frame exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kestro::viewer {

// A locked frame's pixels.
struct FrameView {
  const uint8_t* base = nullptr;
  size_t bytesPerRow = 0;
  size_t width = 0;
  size_t height = 0;
  uint32_t pixelFormat = 0;
};

enum class FrameKind { Malformed, Black, Producer };

struct FrameFacts {
  FrameKind kind = FrameKind::Malformed;
  std::optional<uint32_t> patternNumber;
  // Set only when asked to check and the frame carries a number.
  std::optional<bool> patternExact;
};

// The camera's format, with whole rows.
bool isContractFrame(const FrameView& frame);
bool isBlack(const FrameView& frame);
FrameFacts classifyFrame(const FrameView& frame, bool checkPattern);

}  // namespace kestro::viewer
