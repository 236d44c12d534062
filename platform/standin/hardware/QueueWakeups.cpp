#include "QueueWakeups.h"

#include "NeverDestroyed.h"
#include "HardwareStream.h"
#include "media/coremedia/SimpleQueue.h"

namespace standin::hardware {

QueueWakeups& QueueWakeups::shared() {
  // Never destroyed: enqueues may come from any thread until the process ends.
  static kestro::NeverDestroyed<QueueWakeups> wakeups;
  return wakeups.get();
}

// Called by the simple queue after each successful enqueue, outside its own
// lock (the consumer dequeues while holding the stream's lock).
QueueWakeups::QueueWakeups() {
  media::setEnqueueWakeup([](CMSimpleQueueRef queue) { QueueWakeups::shared().enqueued(queue); });
}

void QueueWakeups::add(CMSimpleQueueRef queue, const std::shared_ptr<HardwareStream>& stream) {
  std::lock_guard<std::mutex> guard(mutex_);
  streams_[queue] = stream;
}

void QueueWakeups::remove(CMSimpleQueueRef queue) {
  std::lock_guard<std::mutex> guard(mutex_);
  streams_.erase(queue);
}

void QueueWakeups::enqueued(CMSimpleQueueRef queue) {
  std::shared_ptr<HardwareStream> stream;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = streams_.find(queue);
    if (found == streams_.end()) {
      return;
    }
    stream = found->second.lock();
  }
  if (stream != nullptr) {
    stream->enqueued();
  }
}

}  // namespace standin::hardware
