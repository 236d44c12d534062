// The simple queue: a bounded FIFO of pointers that retains nothing. One
// mutex makes it safe with any number of producers and dequeuers. After each
// successful CMSimpleQueueEnqueue, outside that mutex, the enqueue wake-up
// is called (the hardware interface wakes the consumer of the stream whose
// queue it is).
#pragma once

#include <CoreMedia/CoreMedia.h>

#include <mutex>
#include <vector>

#include "media/corefoundation/CFObject.h"

struct opaqueCMSimpleQueue final : standin::media::CFObject {
  static constexpr standin::ObjectKind kKind = standin::ObjectKind::SimpleQueue;

  explicit opaqueCMSimpleQueue(int32_t capacity) : CFObject(kKind), slots_(static_cast<size_t>(capacity)) {}

  // kCMSimpleQueueError_QueueIsFull leaves the queue as it was.
  OSStatus enqueue(const void* element);
  const void* dequeue();
  const void* head() const;
  int32_t count() const;
  int32_t capacity() const { return static_cast<int32_t>(slots_.size()); }
  void reset();

 private:
  mutable std::mutex mutex_;
  std::vector<const void*> slots_;
  size_t first_ = 0;
  size_t count_ = 0;
};

namespace standin::media {
// Installed by the hardware interface before it hands out its first queue
// (an enqueue before then has no consumer to wake).
using EnqueueWakeup = void (*)(CMSimpleQueueRef queue);
void setEnqueueWakeup(EnqueueWakeup wakeup);
}  // namespace standin::media
