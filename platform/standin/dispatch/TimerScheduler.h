// Deadlines of timer sources and dispatch_after blocks. In real time one
// thread of its own fires each entry when the clock passes its deadline; in
// manual time standin::clock::advance walks the due entries in order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "Completion.h"

namespace standin::detail {

// Something that becomes due at a deadline.
class DueEntry {
 public:
  virtual ~DueEntry() = default;
  // Hands the due work to its queue (never runs it inline); the completion,
  // if any, tells when that work has run.
  virtual std::shared_ptr<Completion> fire(uint64_t now) = 0;
};

class TimerScheduler {
 public:
  static TimerScheduler& shared();

  // Fires `entry` from the calling thread when `deadline` has passed already,
  // otherwise when the clock reaches it. DISPATCH_TIME_FOREVER never fires.
  void scheduleOrFire(std::shared_ptr<DueEntry> entry, uint64_t deadline);
  // Keeps `entry` for `deadline` without firing it from the calling thread.
  void schedule(std::shared_ptr<DueEntry> entry, uint64_t deadline);

  // Manual time: fires due entries in deadline order up to `target`, moving
  // the clock to each deadline and waiting until the fired work has run
  // before the next one, then leaves the clock at `target`.
  void advanceTo(uint64_t target);
  void clockModeChanged();

 private:
  void ensureThreadLocked();
  void run();

  std::mutex advancing_;  // one manual walk at a time
  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<uint64_t, std::shared_ptr<DueEntry>> entries_;
  bool threadStarted_ = false;
};

}  // namespace standin::detail
