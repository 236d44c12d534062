#include "decisions/ZovaVavoRiveConsumeSchedule.h"

#include <algorithm>

namespace kestro {

void ZovaVavoRiveConsumeSchedule::begin(uint64_t now) {
  *this = ZovaVavoRiveConsumeSchedule();
  lastFrameAt_ = now;
}

uint64_t ZovaVavoRiveConsumeSchedule::afterFrame(uint64_t now, std::optional<uint64_t> presentationNanoseconds) {
  lastFrameAt_ = now;
  backoff_ = 0;
  errorPause_ = 0;
  if (!presentationNanoseconds) {
    return 0;
  }
  const uint64_t presentation = *presentationNanoseconds;
  if (lastPresentation_) {
    if (presentation < *lastPresentation_) {
      forgetCadence();  // a jump back: a new producer or a new clock
    } else if (const uint64_t interval = presentation - *lastPresentation_; interval >= cadenceGapLimit) {
      forgetCadence();
    } else if (interval > 0) {
      intervals_[nextInterval_] = interval;
      nextInterval_ = (nextInterval_ + 1) % history;
      intervalCount_ = std::min(intervalCount_ + 1, history);
    }
  }
  lastPresentation_ = presentation;
  if (presentation > now) {
    return 0;  // not stamped on our clock: no telling whether it is fresh
  }
  const uint64_t age = now - presentation;
  ages_[nextAge_] = age;
  nextAge_ = (nextAge_ + 1) % history;
  ageCount_ = std::min(ageCount_ + 1, history);
  // A frame that waited half a period or more may have others queued behind it.
  const auto learned = period();
  if (!learned || age >= *learned / 2) {
    return 0;
  }
  return untilDue(now);
}

uint64_t ZovaVavoRiveConsumeSchedule::afterEmpty(uint64_t now) {
  if (cadenceHolds(now)) {
    return untilDue(now);
  }
  const uint64_t limit = now - lastFrameAt_ >= idleAfter ? idleProducerPause : idlePause;
  backoff_ = backoff_ == 0 ? shortPause : std::min(backoff_ * 2, limit);
  return backoff_;
}

uint64_t ZovaVavoRiveConsumeSchedule::afterError(uint64_t now) {
  errorPause_ = errorPause_ == 0 ? idlePause : std::min(errorPause_ * 2, errorPauseLimit);
  // While frames keep their cadence a due frame is not kept waiting for the back-off.
  return cadenceHolds(now) ? std::min(errorPause_, untilDue(now)) : errorPause_;
}

std::optional<uint64_t> ZovaVavoRiveConsumeSchedule::period() const {
  if (intervalCount_ < 3) {
    return std::nullopt;
  }
  // The median of a handful: an insertion sort.
  std::array<uint64_t, history> sorted{};
  for (size_t i = 0; i < intervalCount_; ++i) {
    size_t at = i;
    for (; at > 0 && sorted[at - 1] > intervals_[i]; --at) {
      sorted[at] = sorted[at - 1];
    }
    sorted[at] = intervals_[i];
  }
  return sorted[intervalCount_ / 2];
}

bool ZovaVavoRiveConsumeSchedule::cadenceHolds(uint64_t now) const {
  return period() && now - lastFrameAt_ < cadenceGapLimit;
}

uint64_t ZovaVavoRiveConsumeSchedule::untilDue(uint64_t now) const {
  const uint64_t framePeriod = *period();
  // Where the next frame arrives: its time stamp plus the least transit seen,
  // or one period after the last arrival when the stamps are not on our clock.
  uint64_t due = lastFrameAt_ + framePeriod;
  if (lastPresentation_ && ageCount_ > 0 && *lastPresentation_ <= lastFrameAt_) {
    const uint64_t transit = *std::min_element(ages_.begin(), ages_.begin() + static_cast<std::ptrdiff_t>(ageCount_));
    due = *lastPresentation_ + std::min(transit, framePeriod / 2) + framePeriod;
  }
  if (now > due + dueSlack) {
    // That one is late: the one after it.
    due += (now - due - dueSlack + framePeriod - 1) / framePeriod * framePeriod;
  }
  if (now + dueLead < due) {
    return std::min(due - dueLead - now, idlePause);
  }
  return shortPause;
}

void ZovaVavoRiveConsumeSchedule::forgetCadence() {
  intervalCount_ = 0;
  nextInterval_ = 0;
  ageCount_ = 0;
  nextAge_ = 0;
}

}  // namespace kestro
