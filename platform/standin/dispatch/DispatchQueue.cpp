// Queue creation, attributes, async and sync.
#include "DispatchQueue.h"

#include "support/Fatal.h"
#include "QueueStack.h"

using standin::support::fatal;
using standin::detail::QueueOwner;
using standin::detail::QueueStack;
using standin::detail::SerialQueue;

namespace {

void requireQueue(const dispatch_queue_t& queue, const char* call) {
  if (!queue) fatal(std::string(call) + " with a null queue");
}

void requireBlock(const dispatch_block_t& block, const char* call) {
  if (!block) fatal(std::string(call) + " with an empty block");
}

// Builds a queue handle around an executor. With an owner passed in, the new queue shares that
// owner's executor; otherwise it gets its own. Label, QoS and relative priority belong to the
// handle in both cases.
std::shared_ptr<dispatch_queue_s> makeQueue(const char* label, const dispatch_queue_attr_t& attr,
                                            std::shared_ptr<QueueOwner> owner) {
  auto queue = std::make_shared<dispatch_queue_s>();
  queue->label = label ? label : "";
  if (attr.concurrent) fatal("concurrent queues are not supported (queue \"" + queue->label + "\"); use a serial one");
  queue->qos = attr.qos;
  queue->relativePriority = attr.relativePriority;
  queue->owner =
      owner ? std::move(owner)
            : std::make_shared<QueueOwner>(std::make_shared<SerialQueue>(queue->label, SerialQueue::Worker::Lingering));
  return queue;
}

}  // namespace

// The attribute is taken by value, so the caller's copy stays unchanged and calls can be chained.
dispatch_queue_attr_t dispatch_queue_attr_make_with_qos_class(dispatch_queue_attr_t attr, qos_class_t qos,
                                                              int relativePriority) {
  attr.qos = qos;
  attr.relativePriority = relativePriority;
  return attr;
}

dispatch_queue_attr_t dispatch_queue_attr_make_with_autorelease_frequency(dispatch_queue_attr_t attr,
                                                                          dispatch_autorelease_frequency_t frequency) {
  attr.autoreleaseFrequency = frequency;
  return attr;
}

dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr) {
  return makeQueue(label, attr, nullptr);
}

// Shares the target's owner, so blocks of both queues go to one serial executor. In a chain where
// C targets B and B targets A, all three share A's, since B already holds it. A null target gives
// the queue its own.
dispatch_queue_t dispatch_queue_create_with_target(const char* label, dispatch_queue_attr_t attr,
                                                   dispatch_queue_t target) {
  return makeQueue(label, attr, target ? target->owner : nullptr);
}

const char* dispatch_queue_get_label(const dispatch_queue_t& queue) {
  // The pointer refers to the queue's own string, so it is valid only while the queue lives.
  if (queue) return queue->label.c_str();
  // As on the platform, no queue means the current one.
  const SerialQueue* current = QueueStack::top();
  // This label comes from the executor, so work on a queue with a target reports the shared
  // executor's label rather than its own queue's.
  return current ? current->label().c_str() : "";
}

qos_class_t dispatch_queue_get_qos_class(const dispatch_queue_t& queue, int* relativePriority) {
  requireQueue(queue, "dispatch_queue_get_qos_class");
  // The priority output is optional; null skips it.
  if (relativePriority) *relativePriority = queue->relativePriority;
  return queue->qos;
}

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block) {
  requireQueue(queue, "dispatch_async");
  requireBlock(block, "dispatch_async");
  queue->serial().async(std::move(block));
}

void dispatch_sync(const dispatch_queue_t& queue, const dispatch_block_t& block) {
  requireQueue(queue, "dispatch_sync");
  requireBlock(block, "dispatch_sync");
  // Keep the executor alive even if the caller's handle is dropped meanwhile.
  std::shared_ptr<SerialQueue> serial = queue->owner->queue();
  // Compares executors, not handles, so a sync onto the queue's own target, or onto another queue
  // with the same target, is caught as well. Looking through the stack rather than at its top also
  // covers A syncing to B, which syncs back to A.
  if (QueueStack::contains(serial.get())) {
    fatal("dispatch_sync onto queue \"" + queue->label + "\" from a thread already running on it would deadlock");
  }
  serial->sync(block);
}

// Flags, class and priority are ignored; the block comes back as it was given.
dispatch_block_t dispatch_block_create_with_qos_class(dispatch_block_flags_t, qos_class_t, int,
                                                      dispatch_block_t block) {
  return block;
}
