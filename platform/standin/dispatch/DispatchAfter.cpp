// dispatch_after: the block goes to its queue once the clock reaches the deadline.
#include <dispatch/dispatch.h>

#include <memory>
#include <utility>

#include "Completion.h"
#include "DispatchQueue.h"
#include "support/Fatal.h"
#include "TimerScheduler.h"

using standin::detail::Completion;
using standin::detail::DueEntry;
using standin::support::fatal;
using standin::detail::TimerScheduler;

namespace {

class AfterEntry : public DueEntry {
 public:
  AfterEntry(dispatch_queue_t queue, dispatch_block_t block) : queue_(std::move(queue)), block_(std::move(block)) {}

  // Good for one firing: the block is moved into the queued work and the queue reference is
  // dropped. The returned completion lets the caller wait for the block.
  std::shared_ptr<Completion> fire(uint64_t) override {
    // The completion gets the executor itself, so a waiter can notice that it is held.
    auto done = std::make_shared<Completion>(queue_->owner->queue());
    queue_->serial().async([block = std::move(block_), done] {
      block();
      done->markDone();
    });
    queue_.reset();
    return done;
  }

 private:
  dispatch_queue_t queue_;
  dispatch_block_t block_;
};

}  // namespace

void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block) {
  if (!queue) fatal("dispatch_after with a null queue");
  if (!block) fatal("dispatch_after with an empty block");
  // Tested after the argument checks, so a null queue or empty block is fatal even here; the block
  // is dropped without running.
  if (when == DISPATCH_TIME_FOREVER) return;  // never due
  TimerScheduler::shared().scheduleOrFire(std::make_shared<AfterEntry>(queue, std::move(block)), when);
}
