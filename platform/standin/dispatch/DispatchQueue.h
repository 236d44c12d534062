// What a dispatch_queue_t handle points at. Queues created with a target share
// the target's executor, so their blocks are serialized with the target's.
#pragma once

#include <dispatch/dispatch.h>

#include <memory>
#include <string>

#include "SerialQueue.h"

namespace standin::detail {

// The handles' share of an executor: when the last handle goes, the executor
// finishes its pending blocks and frees its thread.
class QueueOwner {
 public:
  explicit QueueOwner(std::shared_ptr<SerialQueue> queue) : queue_(std::move(queue)) {}
  ~QueueOwner() { queue_->close(); }
  QueueOwner(const QueueOwner&) = delete;
  QueueOwner& operator=(const QueueOwner&) = delete;

  const std::shared_ptr<SerialQueue>& queue() const { return queue_; }

 private:
  std::shared_ptr<SerialQueue> queue_;
};

}  // namespace standin::detail

struct dispatch_queue_s {
  std::string label;
  qos_class_t qos = QOS_CLASS_UNSPECIFIED;
  int relativePriority = 0;
  std::shared_ptr<standin::detail::QueueOwner> owner;

  standin::detail::SerialQueue& serial() const { return *owner->queue(); }
};
