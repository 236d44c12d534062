// Routes "an element was enqueued" from the simple queue to the stream whose
// queue it is, so the consumer wakes without polling.
#pragma once

#include <CoreMedia/CoreMedia.h>

#include <map>
#include <memory>
#include <mutex>

namespace standin::hardware {

class HardwareStream;

class QueueWakeups {
 public:
  static QueueWakeups& shared();

  void add(CMSimpleQueueRef queue, const std::shared_ptr<HardwareStream>& stream);
  void remove(CMSimpleQueueRef queue);
  void enqueued(CMSimpleQueueRef queue);

 private:
  QueueWakeups() = default;

  std::mutex mutex_;
  std::map<CMSimpleQueueRef, std::weak_ptr<HardwareStream>> streams_;
};

// The hook the simple queue calls after each successful enqueue, outside its
// own lock (the consumer dequeues while holding the stream's lock).
void simpleQueueEnqueued(CMSimpleQueueRef queue);

}  // namespace standin::hardware
