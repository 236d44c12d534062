/*
 * Turns deadlines into handler runs on the target queue. Arming gives the scheduler a TimerTick
 * stamped with the current generation; when it comes due, fire checks the stamp, queues or merges
 * an event and schedules the next tick. The event then runs through runEvent, which moves event_
 * from Queued to Running and back to Idle, or to Queued again if a deadline passed meanwhile.
 * State is guarded by mutex_, which is released before handlers run or the scheduler is called.
 * Completions tell a manual clock walk when the fired work is over.
 */
#include "TimerSource.h"

#include <StandIn/Clock.h>

#include <utility>

#include "DispatchQueue.h"
#include "support/Fatal.h"
#include "TimerScheduler.h"

namespace standin::detail {

using support::fatal;

namespace {

// Upper bound for computed deadlines; a repeat that would pass it becomes DISPATCH_TIME_FOREVER.
constexpr uint64_t kLatest = static_cast<uint64_t>(INT64_MAX);

// Holds the timer weakly, so a deadline far ahead does not keep it alive; if the timer has gone,
// firing does nothing.
class TimerTick : public DueEntry {
 public:
  TimerTick(std::weak_ptr<TimerSource> timer, uint64_t generation)
      : timer_(std::move(timer)), generation_(generation) {}

  std::shared_ptr<Completion> fire(uint64_t now) override {
    auto timer = timer_.lock();
    return timer ? timer->fire(generation_, now) : nullptr;
  }

 private:
  const std::weak_ptr<TimerSource> timer_;
  const uint64_t generation_;
};

}  // namespace

TimerSource::TimerSource(dispatch_queue_t queue) : queue_(std::move(queue)) {}

// On an inactive or suspended source this only stores the values, and resume arms them later. On
// an armed one the fresh generation makes the old tick stale.
void TimerSource::setTimer(dispatch_time_t start, uint64_t interval, uint64_t leeway) {
  std::unique_lock lock(mutex_);
  if (cancelled_) return;
  nextDeadline_ = start == DISPATCH_TIME_NOW ? clock::nowNanoseconds() : start;
  interval_ = interval;
  leeway_ = leeway;
  missed_ = false;
  again_ = false;
  armAndUnlock(lock, false);
}

void TimerSource::setHandler(dispatch_block_t handler) {
  auto replacement = handler ? std::make_shared<const dispatch_block_t>(std::move(handler)) : nullptr;
  std::unique_lock lock(mutex_);
  if (cancelled_) return;
  handler_.swap(replacement);
  lock.unlock();
  // The old handler is dropped here; a run of it in progress holds its own reference.
}

void TimerSource::cancel() {
  std::unique_lock lock(mutex_);
  if (cancelled_) return;
  cancelled_ = true;
  ++generation_;
  again_ = false;
  // Moved out to be destroyed after the unlock: its captures may hold the last source handle,
  // whose destructor calls cancel and locks mutex_ again.
  std::shared_ptr<const dispatch_block_t> old = std::move(handler_);
  lock.unlock();
  // Dropping the handler breaks cycles through captured handles of this source.
}

bool TimerSource::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

// Activation does not undo a suspend: a source suspended once before its first resume needs two
// resumes to run. An event missed meanwhile is fired at once.
void TimerSource::resume() {
  std::unique_lock lock(mutex_);
  if (!active_) {
    active_ = true;
  } else if (suspendCount_ == 0) {
    fatal("dispatch_resume of a timer source that is not suspended");
  } else {
    --suspendCount_;
  }
  armAndUnlock(lock, missed_);
}

void TimerSource::suspend() {
  std::lock_guard lock(mutex_);
  ++suspendCount_;
}

std::shared_ptr<Completion> TimerSource::fire(uint64_t generation, uint64_t now) {
  std::unique_lock lock(mutex_);
  // Rejects ticks left over from earlier arming, and deadlines that come while the source is
  // suspended.
  if (generation != generation_ || !armedLocked()) return nullptr;
  missed_ = false;
  nextDeadline_ = deadlineAfterLocked(nextDeadline_, now);
  uint64_t next = nextDeadline_;
  uint64_t nextGeneration = ++generation_;

  std::shared_ptr<Completion> done;
  bool queued = false;
  if (event_ == Event::Idle) {
    done = queueEventLocked();
    queued = true;
  } else if (event_ == Event::Queued) {
    done = eventDone_;  // merges into the event not yet started
  } else {
    // One more event follows the run in progress, however many deadlines pass.
    if (!again_) {
      again_ = true;
      againDone_ = std::make_shared<Completion>(queue_->owner->queue());
    }
    done = againDone_;
  }
  lock.unlock();

  if (queued) post(done);
  // Uses schedule, not scheduleOrFire, so a deadline that has already passed is left to the
  // scheduler instead of recursing into fire.
  TimerScheduler::shared().schedule(std::make_shared<TimerTick>(weak_from_this(), nextGeneration), next);
  return done;
}

// With due 100, interval 30 and now 170, passed is 70 / 30 + 1 = 3 and the next deadline is 190,
// still in step with 100.
uint64_t TimerSource::deadlineAfterLocked(uint64_t due, uint64_t now) const {
  // A zero or unbounded interval makes a one-shot timer.
  if (interval_ == 0 || interval_ >= kLatest) return DISPATCH_TIME_FOREVER;
  if (due > now) return due;  // fired early for an event missed while suspended
  // Keep the phase; deadlines that passed unseen are coalesced into this event.
  uint64_t passed = (now - due) / interval_ + 1;
  // Compares by division, so that the check itself cannot overflow.
  if (passed > (kLatest - due) / interval_) return DISPATCH_TIME_FOREVER;
  return due + passed * interval_;
}

// If the source is not armed, the lock stays held and the caller's guard releases it. Otherwise it
// is released first, because firing the tick locks mutex_ again.
void TimerSource::armAndUnlock(std::unique_lock<std::mutex>& lock, bool immediately) {
  if (!armedLocked()) return;
  uint64_t generation = ++generation_;
  uint64_t deadline = immediately ? DISPATCH_TIME_NOW : nextDeadline_;
  lock.unlock();
  auto tick = std::make_shared<TimerTick>(weak_from_this(), generation);
  if (immediately) {
    tick->fire(clock::nowNanoseconds());
  } else {
    TimerScheduler::shared().scheduleOrFire(std::move(tick), deadline);
  }
}

std::shared_ptr<Completion> TimerSource::queueEventLocked() {
  event_ = Event::Queued;
  eventDone_ = std::make_shared<Completion>(queue_->owner->queue());
  return eventDone_;
}

void TimerSource::post(std::shared_ptr<Completion> done) {
  // The strong reference keeps the timer alive until the queued event has run.
  queue_->serial().async([self = shared_from_this(), done = std::move(done)] { self->runEvent(done); });
}

void TimerSource::runEvent(const std::shared_ptr<Completion>& done) {
  std::unique_lock lock(mutex_);
  // Checked when the event starts, so a cancel or suspend made after queueing still stops the
  // handler.
  if (cancelled_ || suspendCount_ > 0) {
    if (!cancelled_) missed_ = true;  // delivered on resume
    event_ = Event::Idle;
    again_ = false;
    eventDone_.reset();
    lock.unlock();
    done->markDone();
    return;
  }
  event_ = Event::Running;
  std::shared_ptr<const dispatch_block_t> handler = handler_;
  lock.unlock();

  // Runs unlocked, so the handler may cancel, suspend or re-arm its own source.
  if (handler && *handler) (*handler)();
  // Released before relocking: this may be the last reference to a replaced handler, and its
  // captures may call back into the timer.
  handler.reset();

  lock.lock();
  std::shared_ptr<Completion> next;
  std::shared_ptr<Completion> dropped;
  if (again_ && armedLocked()) {
    event_ = Event::Queued;
    eventDone_ = std::move(againDone_);
    next = eventDone_;
  } else {
    if (again_ && !cancelled_) missed_ = true;  // delivered on resume
    event_ = Event::Idle;
    eventDone_.reset();
    dropped = std::move(againDone_);
  }
  again_ = false;
  lock.unlock();
  done->markDone();
  // No event will follow for this completion, so its waiters are let go here.
  if (dropped) dropped->markDone();
  if (next) post(std::move(next));
}

}  // namespace standin::detail
