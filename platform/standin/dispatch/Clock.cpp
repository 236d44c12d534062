// The one monotonic source behind the uptime clock, the host time clock and
// dispatch deadlines, with a manual mode that tests drive.
#include <StandIn/Clock.h>
#include <dispatch/dispatch.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "support/Fatal.h"
#include "ManualTime.h"
#include "TimerScheduler.h"

using standin::support::fatal;
using standin::detail::TimerScheduler;

namespace {

// Ceiling for computed times; dispatch_time turns a sum that reaches it into
// DISPATCH_TIME_FOREVER.
constexpr uint64_t kLatest = static_cast<uint64_t>(INT64_MAX);

std::atomic<bool> gManual{false};
std::atomic<uint64_t> gManualNow{0};

uint64_t realNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t nanoseconds = static_cast<uint64_t>(now.tv_sec) * NSEC_PER_SEC + static_cast<uint64_t>(now.tv_nsec);
  return nanoseconds == 0 ? 1 : nanoseconds;  // 0 means "now" to dispatch
}

// Compares delta with the room left, so the sum cannot wrap: a base 5 below kLatest plus 10 gives
// kLatest.
uint64_t saturatingAdd(uint64_t base, uint64_t delta) {
  return base >= kLatest || delta > kLatest - base ? kLatest : base + delta;
}

}  // namespace

namespace standin::detail {

void moveManualTimeForwardTo(uint64_t nanoseconds) {
  uint64_t current = gManualNow.load();
  // A failed exchange reloads current, so the loop also ends when another thread has moved the
  // time as far or further. Time is not moved back here.
  while (current < nanoseconds && !gManualNow.compare_exchange_weak(current, nanoseconds)) {
  }
}

}  // namespace standin::detail

namespace standin::clock {

uint64_t nowNanoseconds() { return gManual.load() ? gManualNow.load() : realNow(); }

void useManual(uint64_t start) {
  if (start == 0) fatal("standin::clock::useManual needs a start time other than 0");
  // The time is stored before the flag, so a reader that sees manual mode does not get the initial
  // 0.
  gManualNow.store(start);
  gManual.store(true);
  TimerScheduler::shared().clockModeChanged();
}

void useReal() {
  gManual.store(false);
  TimerScheduler::shared().clockModeChanged();
}

bool isManual() { return gManual.load(); }

void advance(uint64_t nanoseconds) {
  if (!gManual.load()) fatal("standin::clock::advance needs manual time (call useManual first)");
  // The target goes to the scheduler instead of straight into gManualNow, so timers take part in
  // the move.
  TimerScheduler::shared().advanceTo(saturatingAdd(gManualNow.load(), nanoseconds));
}

void set(uint64_t nanoseconds) {
  if (nanoseconds == 0) fatal("standin::clock::set needs a time other than 0");
  if (!gManual.load()) {
    useManual(nanoseconds);
  } else if (nanoseconds > gManualNow.load()) {
    TimerScheduler::shared().advanceTo(nanoseconds);
  } else {
    // An equal or earlier time is just stored, without involving the scheduler.
    gManualNow.store(nanoseconds);
  }
}

}  // namespace standin::clock

uint64_t clock_gettime_nsec_np(kestro_clockid_t clock) {
  if (clock != CLOCK_UPTIME_RAW) {
    errno = EINVAL;
    return 0;
  }
  return standin::clock::nowNanoseconds();
}

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta) {
  // Checked first, since a negative delta would otherwise turn "forever" into a finite deadline.
  if (when == DISPATCH_TIME_FOREVER) return DISPATCH_TIME_FOREVER;
  uint64_t base = when == DISPATCH_TIME_NOW ? standin::clock::nowNanoseconds() : when;
  if (delta >= 0) {
    uint64_t later = saturatingAdd(base, static_cast<uint64_t>(delta));
    return later >= kLatest ? DISPATCH_TIME_FOREVER : later;
  }
  // Negating INT64_MIN would overflow, hence the detour: for -5, -(-5 + 1) is 4, plus 1 is 5. With
  // a base of 3 the result is then clamped to 1.
  uint64_t back = static_cast<uint64_t>(-(delta + 1)) + 1;
  return back >= base ? 1 : base - back;  // long past, but never "now" (0)
}
