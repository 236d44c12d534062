/*
 * Creates serial queues and keeps a process-wide list of them, together with queues recorded from
 * elsewhere, so that a flush can visit each one still alive.
 */
#include "FrameworkQueues.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace standin::framework {
namespace {

struct QueueList {
  std::mutex mutex;
  // Weak entries, so that being listed doesn't keep a queue alive.
  std::vector<std::weak_ptr<dispatch_queue_s>> queues;
};

QueueList& queueList() {
  static QueueList list;
  return list;
}

}  // namespace

dispatch_queue_t makeFrameworkQueue(const std::string& label) {
  auto attributes = dispatch_queue_attr_make_with_qos_class(DISPATCH_QUEUE_SERIAL, QOS_CLASS_USER_INTERACTIVE, 0);
  dispatch_queue_t queue = dispatch_queue_create(label.c_str(), attributes);
  recordFrameworkQueue(queue);
  return queue;
}

void recordFrameworkQueue(const dispatch_queue_t& queue) {
  if (!queue) {
    return;
  }
  auto& list = queueList();
  std::lock_guard lock(list.mutex);
  // Dead entries are pruned on each recording, which keeps the list from growing without end.
  std::erase_if(list.queues, [](const auto& weak) { return weak.expired(); });
  list.queues.push_back(queue);
}

void flushFrameworkQueues() {
  std::vector<dispatch_queue_t> live;
  {
    auto& list = queueList();
    std::lock_guard lock(list.mutex);
    for (const auto& weak : list.queues) {
      if (auto queue = weak.lock()) {
        live.push_back(std::move(queue));
      }
    }
  }
  // Outside the lock: a block being waited for may create a framework queue.
  for (const auto& queue : live) {
    // On a serial queue the empty block runs after everything queued earlier, so its return shows
    // that the earlier blocks have finished.
    dispatch_sync(queue, [] {});
  }
}

}  // namespace standin::framework
