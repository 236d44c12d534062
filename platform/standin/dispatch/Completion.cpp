#include "Completion.h"

#include <chrono>

#include "QueueStack.h"
#include "SerialQueue.h"

namespace standin::detail {

namespace {
// How often a waiter looks again whether the target queue became held.
constexpr std::chrono::milliseconds kHeldRecheck{10};
}  // namespace

void Completion::markDone() {
  std::lock_guard lock(mutex_);
  done_ = true;
  doneChanged_.notify_all();
}

void Completion::waitUnlessStalled() {
  if (!QueueStack::empty()) return;
  std::unique_lock lock(mutex_);
  while (!done_) {
    if (auto queue = queue_.lock(); queue && queue->held()) return;
    doneChanged_.wait_for(lock, kHeldRecheck);
  }
}

}  // namespace standin::detail
