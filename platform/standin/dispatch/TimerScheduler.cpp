/*
 * Keeps entries sorted by deadline and fires them by one of two paths. In real time a single
 * detached thread, started with the first stored entry, sleeps until the earliest deadline. In
 * manual time that thread stays idle and advanceTo does the firing on its caller's thread. Both
 * take an entry out under mutex_ and fire it unlocked, because firing a timer schedules its next
 * deadline here.
 */
#include "TimerScheduler.h"

#include <StandIn/Clock.h>
#include <dispatch/dispatch.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "support/Fatal.h"
#include "ManualTime.h"
#include "NeverDestroyed.h"
#include "PromptWakeups.h"

namespace standin::detail {

using support::fatal;

namespace {
// Longest single sleep of the timer thread; it looks at the clock again after.
constexpr uint64_t kMaxSleepNanoseconds = 3600 * NSEC_PER_SEC;
}  // namespace

TimerScheduler& TimerScheduler::shared() {
  static kestro::NeverDestroyed<TimerScheduler> scheduler;
  return scheduler.get();
}

void TimerScheduler::scheduleOrFire(std::shared_ptr<DueEntry> entry, uint64_t deadline) {
  if (deadline == DISPATCH_TIME_FOREVER) return;
  uint64_t now = clock::nowNanoseconds();
  if (deadline <= now) {
    entry->fire(now);
    return;
  }
  schedule(std::move(entry), deadline);
}

void TimerScheduler::schedule(std::shared_ptr<DueEntry> entry, uint64_t deadline) {
  if (deadline == DISPATCH_TIME_FOREVER) return;
  std::lock_guard lock(mutex_);
  entries_.emplace(deadline, std::move(entry));
  ensureThreadLocked();
  // The new entry may be due before the one the thread is sleeping for.
  changed_.notify_all();
}

void TimerScheduler::advanceTo(uint64_t target) {
  // A lock apart from mutex_, so fired work can schedule entries during the walk.
  std::lock_guard walk(advancing_);
  for (;;) {
    std::shared_ptr<DueEntry> entry;
    uint64_t deadline = 0;
    {
      std::lock_guard lock(mutex_);
      // The front is read afresh each round, so deadlines added by fired work are walked too. In
      // manual time, a timer due at 10 with interval 10 and a target of 35 fires at 10, 20 and 30;
      // 40 stays queued and the clock ends at 35.
      if (entries_.empty() || entries_.begin()->first > target) break;
      deadline = entries_.begin()->first;
      entry = std::move(entries_.begin()->second);
      entries_.erase(entries_.begin());
    }
    moveManualTimeForwardTo(deadline);
    if (auto completion = entry->fire(std::max(deadline, clock::nowNanoseconds()))) completion->waitUnlessStalled();
  }
  moveManualTimeForwardTo(target);
}

void TimerScheduler::clockModeChanged() {
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

void TimerScheduler::ensureThreadLocked() {
  if (threadStarted_) return;
  threadStarted_ = true;
  try {
    std::thread([this] { run(); }).detach();
  } catch (const std::system_error& error) {
    fatal(std::string("cannot start the timer thread: ") + error.what());
  }
}

void TimerScheduler::run() {
  kestro::preferPromptWakeups();
  std::unique_lock lock(mutex_);
  for (;;) {
    // Manual time moves only through advance, which fires entries itself.
    if (entries_.empty() || clock::isManual()) {
      changed_.wait(lock);
      continue;
    }
    uint64_t now = clock::nowNanoseconds();
    auto first = entries_.begin();
    if (first->first > now) {
      // An earlier entry or a clock mode change ends the sleep through changed_; either way the
      // loop looks at everything again.
      changed_.wait_for(lock, std::chrono::nanoseconds(std::min(first->first - now, kMaxSleepNanoseconds)));
      continue;
    }
    std::shared_ptr<DueEntry> entry = std::move(first->second);
    entries_.erase(first);
    lock.unlock();
    entry->fire(now);
    // Dropped before relocking, so the entry's destructor does not run under mutex_.
    entry.reset();
    lock.lock();
  }
}

}  // namespace standin::detail
