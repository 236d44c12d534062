// Tells a manual-time walk when the work it handed to a queue has run, so that
// each timer event is consumed before the next deadline is handed over.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace standin::detail {

class SerialQueue;

class Completion {
 public:
  explicit Completion(std::weak_ptr<SerialQueue> queue) : queue_(std::move(queue)) {}

  void markDone();
  // Waits until done, unless waiting could deadlock: the caller itself runs on
  // a queue (it may hold what the work needs), or the target queue is held.
  void waitUnlessStalled();

 private:
  const std::weak_ptr<SerialQueue> queue_;
  std::mutex mutex_;
  std::condition_variable doneChanged_;
  bool done_ = false;
};

}  // namespace standin::detail
