// The viewer's counts: per second (a tick) and for the whole run. Times are
// host-clock nanoseconds; latency is a producer frame's receipt time minus
// its presentation time stamp.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "FrameCheck.h"

namespace kestro::viewer {

struct Latency {
  double p50Ms = 0;
  double p99Ms = 0;
  double maxMs = 0;
};

struct Counts {
  uint64_t frames = 0;
  uint64_t black = 0;
  uint64_t producer = 0;
  uint64_t malformed = 0;
  double fps = 0;
  double longestGapMs = 0;
  std::optional<Latency> latency;
  // Frames of the test pattern: how many, the first and the last number,
  // numbers that did not follow the one before (out of order or repeated),
  // numbers skipped, and frames that differed from the pattern.
  uint64_t patternFrames = 0;
  std::optional<uint32_t> firstNumber;
  std::optional<uint32_t> lastNumber;
  uint64_t outOfOrder = 0;
  uint64_t numbersSkipped = 0;
  uint64_t patternMismatches = 0;
  // Frames of any kind presented earlier than the frame before them: video
  // programs drop those.
  uint64_t timeStampsBackwards = 0;
  // Frames the camera sent after this viewer's first that never reached it:
  // the gaps in the samples' sequence numbers.
  uint64_t missed = 0;
  // Frames taken from a queue found full: a newer frame may have been lost
  // at each. With none, the viewer kept up: it let go of every frame before
  // its queue reached its capacity.
  uint64_t fromFullQueue = 0;
};

class ViewerStats {
 public:
  explicit ViewerStats(uint64_t startNs) : runStart_(startNs), windowStart_(startNs) {}

  // `sequenceNumber` is the camera's number for the frame (0: none).
  void add(const FrameFacts& facts, uint64_t receivedNs, std::optional<uint64_t> presentationNs,
           uint64_t sequenceNumber = 0);
  // The window since the last tick; starts the next one.
  Counts tick(uint64_t nowNs);
  // The frame just taken came from a full queue.
  void tookFromFullQueue();
  Counts total(uint64_t nowNs) const;

 private:
  struct Tally {
    uint64_t frames = 0, black = 0, producer = 0, malformed = 0;
    uint64_t patternFrames = 0, outOfOrder = 0, numbersSkipped = 0, patternMismatches = 0;
    uint64_t timeStampsBackwards = 0;
    uint64_t missed = 0;
    uint64_t fromFullQueue = 0;
    uint64_t longestGapNs = 0;
    std::optional<uint32_t> firstNumber;
    std::vector<uint64_t> latenciesNs;
  };
  static Counts counts(const Tally& tally, uint64_t elapsedNs, std::optional<uint32_t> lastNumber);
  static void count(Tally& tally, const FrameFacts& facts, uint64_t gapNs, std::optional<uint64_t> latencyNs,
                    std::optional<uint32_t> highestNumber, bool backwards);

  uint64_t runStart_;
  uint64_t windowStart_;
  std::optional<uint64_t> lastReceipt_;
  std::optional<uint64_t> lastPresentation_;
  uint64_t lastSequenceNumber_ = 0;
  std::optional<uint32_t> lastNumber_;
  // Order is judged against the highest number so far, so one late frame
  // counts once and not again for the frame after it.
  std::optional<uint32_t> highestNumber_;
  Tally run_;
  Tally window_;
};

}  // namespace kestro::viewer
