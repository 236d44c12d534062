// PNG snapshots of frames, written by libpng on a thread of their own so
// that encoding never holds up the frames that follow.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "FrameCheck.h"

namespace kestro::viewer {

// Writes a BGRA frame as an 8-bit RGBA PNG; empty on success, else why not.
// The file appears under its name only once it is whole.
std::string writePng(const std::string& path, const FrameView& frame);

class PngSnapshot {
 public:
  PngSnapshot() = default;
  ~PngSnapshot();
  PngSnapshot(const PngSnapshot&) = delete;
  PngSnapshot& operator=(const PngSnapshot&) = delete;

  // Copies the frame and starts writing it; once per snapshot.
  void take(const std::string& path, const FrameView& frame);
  bool taken() const { return taken_; }
  // True once the writer is done, so finish() returns at once.
  bool done() const { return done_.load(std::memory_order_acquire); }
  // Waits for the file; empty on success (or when none was taken), else why not.
  std::string finish();

 private:
  bool taken_ = false;
  std::vector<uint8_t> pixels_;
  std::string error_;
  std::atomic<bool> done_{false};
  std::thread writer_;
};

}  // namespace kestro::viewer
