// Routes "an element was enqueued" from the simple queue to the stream whose
// queue it is, so the consumer wakes without polling. It installs itself as
// the simple queue's enqueue wake-up when first used, so before any stream
// adds its queue.
#pragma once

#include <CoreMedia/CoreMedia.h>

#include <map>
#include <memory>
#include <mutex>

namespace kestro {
template <typename T>
class NeverDestroyed;
}  // namespace kestro

namespace standin::hardware {

class HardwareStream;

class QueueWakeups {
 public:
  static QueueWakeups& shared();

  void add(CMSimpleQueueRef queue, const std::shared_ptr<HardwareStream>& stream);
  void remove(CMSimpleQueueRef queue);
  void enqueued(CMSimpleQueueRef queue);

 private:
  friend class kestro::NeverDestroyed<QueueWakeups>;  // shared() makes the one
  QueueWakeups();

  std::mutex mutex_;
  std::map<CMSimpleQueueRef, std::weak_ptr<HardwareStream>> streams_;
};

}  // namespace standin::hardware
