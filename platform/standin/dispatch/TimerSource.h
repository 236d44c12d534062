// A dispatch timer source. Created inactive; after activation each deadline
// hands one event to the target queue. Runs never overlap: deadlines that pass
// while an event is queued or running merge into one more event. After cancel
// no handler starts again, not even for an event already queued.
#pragma once

#include <dispatch/dispatch.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "Completion.h"

namespace standin::detail {

class TimerSource : public std::enable_shared_from_this<TimerSource> {
 public:
  explicit TimerSource(dispatch_queue_t queue);
  TimerSource(const TimerSource&) = delete;
  TimerSource& operator=(const TimerSource&) = delete;

  void setTimer(dispatch_time_t start, uint64_t interval, uint64_t leeway);
  void setHandler(dispatch_block_t handler);
  void cancel();
  bool cancelled() const;
  // Resume of an inactive source activates it; otherwise undoes one suspend.
  void resume();
  void suspend();

  // The deadline armed as `generation` has come.
  std::shared_ptr<Completion> fire(uint64_t generation, uint64_t now);

 private:
  enum class Event { Idle, Queued, Running };

  bool armedLocked() const { return active_ && suspendCount_ == 0 && !cancelled_; }
  uint64_t deadlineAfterLocked(uint64_t due, uint64_t now) const;
  // Arms the current deadline (or an immediate one) under a fresh generation.
  void armAndUnlock(std::unique_lock<std::mutex>& lock, bool immediately);
  std::shared_ptr<Completion> queueEventLocked();
  void post(std::shared_ptr<Completion> done);
  void runEvent(const std::shared_ptr<Completion>& done);

  const dispatch_queue_t queue_;
  mutable std::mutex mutex_;
  std::shared_ptr<const dispatch_block_t> handler_;
  uint64_t nextDeadline_ = DISPATCH_TIME_FOREVER;
  uint64_t interval_ = 0;
  uint64_t leeway_ = 0;
  uint64_t generation_ = 0;  // stale deadlines of earlier arming are ignored
  bool active_ = false;
  int64_t suspendCount_ = 0;
  bool cancelled_ = false;
  Event event_ = Event::Idle;
  bool again_ = false;                     // a deadline passed while the event was running
  bool missed_ = false;                    // an event fell due while suspended
  std::shared_ptr<Completion> eventDone_;  // of the event queued or running
  std::shared_ptr<Completion> againDone_;  // of the event that follows the running one
};

}  // namespace standin::detail
