// When the sink stream asks the producer for its next frame. The platform
// answers a request at once, with nothing, when no frame is waiting, so the
// loop pauses between requests; the pause decides both how long a frame
// waits and how many requests an idle producer costs. The schedule learns
// the producer's cadence from its frames' time stamps and sleeps until just
// before the next frame is due; without a cadence it backs off. Plain state
// over the uptime clock, kept on the sink stream's queue.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kestro {

class ZovaVavoRiveConsumeSchedule {
 public:
  // The longest sleep while frames flow: a late frame waits no longer.
  static constexpr uint64_t idlePause = 3'333'333;
  // Polls around a due frame, and the first step of a back-off.
  static constexpr uint64_t shortPause = 400'000;
  // Polling starts this long before a frame is due and goes on this long after.
  static constexpr uint64_t dueLead = 400'000;
  static constexpr uint64_t dueSlack = 2'000'000;
  // After a second with no frame the back-off goes on to one frame period.
  static constexpr uint64_t idleAfter = 1'000'000'000;
  static constexpr uint64_t idleProducerPause = 33'333'333;
  // Errors back off from the idle pause to this.
  static constexpr uint64_t errorPauseLimit = 100'000'000;
  // Intervals at least this long are gaps, not a cadence.
  static constexpr uint64_t cadenceGapLimit = 250'000'000;
  static constexpr size_t history = 5;

  // Each returns 0 to ask at once, else the pause before the next request.
  // A session begins: nothing is known about its producer.
  void begin(uint64_t now);
  // A buffer was forwarded; its presentation time stamp in nanoseconds, if it has one.
  uint64_t afterFrame(uint64_t now, std::optional<uint64_t> presentationNanoseconds);
  // The request came back with nothing.
  uint64_t afterEmpty(uint64_t now);
  // The request came back with an error (after afterFrame when a buffer came too).
  uint64_t afterError(uint64_t now);

  // The producer's frame period, once three intervals agree on one.
  std::optional<uint64_t> period() const;

 private:
  bool cadenceHolds(uint64_t now) const;
  uint64_t untilDue(uint64_t now) const;
  void forgetCadence();

  std::array<uint64_t, history> intervals_{};
  size_t intervalCount_ = 0;
  size_t nextInterval_ = 0;
  // How long frames took from their time stamp to us: the least is the transit.
  std::array<uint64_t, history> ages_{};
  size_t ageCount_ = 0;
  size_t nextAge_ = 0;
  std::optional<uint64_t> lastPresentation_;
  uint64_t lastFrameAt_ = 0;  // the last frame's arrival, or the session's start
  uint64_t backoff_ = 0;
  uint64_t errorPause_ = 0;
};

}  // namespace kestro
