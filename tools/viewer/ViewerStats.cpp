/*
 * Keeps the viewer's statistics in two tallies, one for the run and one for the current window.
 * add() works out what depends on earlier frames (gap, order, missed frames) once, from state both
 * tallies share, and then counts the frame into each. tick() reports the window and empties it;
 * total() reads the run's tally and changes nothing. The shared state outlives a tick, so a gap or
 * a jump in numbers across the boundary is still seen.
 */
#include "ViewerStats.h"

#include <algorithm>

namespace kestro::viewer {
namespace {

double milliseconds(uint64_t ns) { return static_cast<double>(ns) / 1e6; }

// Nearest rank on a sorted list.
uint64_t percentile(const std::vector<uint64_t>& sorted, double fraction) {
  const auto rank = static_cast<size_t>(fraction * static_cast<double>(sorted.size()) + 0.999999);
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

// Frames of every kind count towards the total, the gap and backwards time stamps; black and
// malformed ones return before latency and pattern checks.
void ViewerStats::count(Tally& tally, const FrameFacts& facts, uint64_t gapNs, std::optional<uint64_t> latencyNs,
                        std::optional<uint32_t> highestNumber, bool backwards) {
  ++tally.frames;
  if (backwards) {
    ++tally.timeStampsBackwards;
  }
  tally.longestGapNs = std::max(tally.longestGapNs, gapNs);
  switch (facts.kind) {
    case FrameKind::Malformed:
      ++tally.malformed;
      return;
    case FrameKind::Black:
      ++tally.black;
      return;
    case FrameKind::Producer:
      ++tally.producer;
      break;
  }
  if (latencyNs) {
    tally.latenciesNs.push_back(*latencyNs);
  }
  if (facts.patternNumber) {
    ++tally.patternFrames;
    if (!tally.firstNumber) {
      tally.firstNumber = facts.patternNumber;
    }
    // For numbers 5, 8, 6 the 8 adds two skipped and the 6 one out of order. A late arrival does
    // not lower the skipped count again.
    if (highestNumber) {
      if (*facts.patternNumber <= *highestNumber) {
        ++tally.outOfOrder;
      } else {
        tally.numbersSkipped += *facts.patternNumber - *highestNumber - 1;
      }
    }
    if (facts.patternExact && !*facts.patternExact) {
      ++tally.patternMismatches;
    }
  }
}

void ViewerStats::add(const FrameFacts& facts, uint64_t receivedNs, std::optional<uint64_t> presentationNs,
                      uint64_t sequenceNumber) {
  if (sequenceNumber != 0) {
    // The first numbered frame only sets the base. After 10, a 14 means 3 missed frames.
    if (lastSequenceNumber_ != 0 && sequenceNumber > lastSequenceNumber_ + 1) {
      const uint64_t missed = sequenceNumber - lastSequenceNumber_ - 1;
      run_.missed += missed;
      window_.missed += missed;
    }
    lastSequenceNumber_ = std::max(lastSequenceNumber_, sequenceNumber);
  }
  // The first frame has no predecessor, and a receipt time that did not advance would wrap in
  // unsigned arithmetic; both give a gap of 0.
  const uint64_t gapNs = lastReceipt_ && receivedNs > *lastReceipt_ ? receivedNs - *lastReceipt_ : 0;
  lastReceipt_ = receivedNs;
  std::optional<uint64_t> latencyNs;
  if (facts.kind == FrameKind::Producer && presentationNs) {
    latencyNs = receivedNs > *presentationNs ? receivedNs - *presentationNs : 0;
  }
  const bool backwards = presentationNs && lastPresentation_ && *presentationNs < *lastPresentation_;
  if (presentationNs) {
    lastPresentation_ = presentationNs;
  }
  // Both calls need highestNumber_ as it was before this frame. Updated first, it would make every
  // pattern frame look repeated.
  count(run_, facts, gapNs, latencyNs, highestNumber_, backwards);
  count(window_, facts, gapNs, latencyNs, highestNumber_, backwards);
  if (facts.patternNumber) {
    lastNumber_ = facts.patternNumber;
    highestNumber_ = std::max(highestNumber_.value_or(0), *facts.patternNumber);
  }
}

Counts ViewerStats::counts(const Tally& tally, uint64_t elapsedNs, std::optional<uint32_t> lastNumber) {
  Counts counts;
  counts.frames = tally.frames;
  counts.black = tally.black;
  counts.producer = tally.producer;
  counts.malformed = tally.malformed;
  counts.fps = elapsedNs > 0 ? static_cast<double>(tally.frames) * 1e9 / static_cast<double>(elapsedNs) : 0;
  counts.longestGapMs = milliseconds(tally.longestGapNs);
  if (!tally.latenciesNs.empty()) {
    // Sorts a copy, because the run's tally is const here and goes on collecting.
    std::vector<uint64_t> sorted = tally.latenciesNs;
    std::sort(sorted.begin(), sorted.end());
    counts.latency = Latency{milliseconds(percentile(sorted, 0.50)), milliseconds(percentile(sorted, 0.99)),
                             milliseconds(sorted.back())};
  }
  counts.patternFrames = tally.patternFrames;
  counts.firstNumber = tally.firstNumber;
  counts.lastNumber = lastNumber;
  counts.outOfOrder = tally.outOfOrder;
  counts.numbersSkipped = tally.numbersSkipped;
  counts.patternMismatches = tally.patternMismatches;
  counts.timeStampsBackwards = tally.timeStampsBackwards;
  counts.missed = tally.missed;
  counts.fromFullQueue = tally.fromFullQueue;
  return counts;
}

void ViewerStats::tookFromFullQueue() {
  ++run_.fromFullQueue;
  ++window_.fromFullQueue;
}

Counts ViewerStats::tick(uint64_t nowNs) {
  // lastNumber_ belongs to the run: a window without pattern frames has no first number but still
  // shows the latest one seen.
  Counts window = counts(window_, nowNs > windowStart_ ? nowNs - windowStart_ : 0, lastNumber_);
  window_ = Tally{};
  windowStart_ = nowNs;
  return window;
}

Counts ViewerStats::total(uint64_t nowNs) const {
  return counts(run_, nowNs > runStart_ ? nowNs - runStart_ : 0, lastNumber_);
}

}  // namespace kestro::viewer
