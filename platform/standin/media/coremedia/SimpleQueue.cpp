/*
 * Implements the bounded pointer queue as a ring over a fixed vector, where first_ is the oldest
 * slot and count_ the number in use. The object's methods each take the mutex to read or change
 * those two; the CMSimpleQueue functions around them resolve the reference, check arguments and
 * apply faults. Enqueue has a further step, calling the process-wide wake-up once the element is
 * in.
 */
#include "SimpleQueue.h"

#include <atomic>

#include "support/CreateCall.h"
#include "support/EntryPoint.h"

using standin::media::CFObject;

namespace {
// Constant initialization makes this usable before any dynamic initializer runs. The release store
// in setEnqueueWakeup pairs with the acquire load in CMSimpleQueueEnqueue, so what was written
// before installing is visible to the wake-up.
constinit std::atomic<standin::media::EnqueueWakeup> enqueueWakeup{nullptr};
}  // namespace

void standin::media::setEnqueueWakeup(EnqueueWakeup wakeup) { enqueueWakeup.store(wakeup, std::memory_order_release); }

OSStatus opaqueCMSimpleQueue::enqueue(const void* element) {
  std::lock_guard guard(mutex_);
  if (count_ == slots_.size()) {
    return kCMSimpleQueueError_QueueIsFull;
  }
  // The next free slot wraps around: with 4 slots, first_ 3 and count_ 2, the element goes to (3 +
  // 2) % 4 = 1. CMSimpleQueueCreate refuses capacities below 1, which keeps the divisor from being
  // zero.
  slots_[(first_ + count_) % slots_.size()] = element;
  ++count_;
  return noErr;
}

const void* opaqueCMSimpleQueue::dequeue() {
  std::lock_guard guard(mutex_);
  // Null can stand for empty because CMSimpleQueueEnqueue refuses null elements.
  if (count_ == 0) {
    return nullptr;
  }
  const void* element = slots_[first_];
  first_ = (first_ + 1) % slots_.size();
  --count_;
  return element;
}

// Only a peek: with several dequeuers, the element may be gone by the time the caller dequeues.
const void* opaqueCMSimpleQueue::head() const {
  std::lock_guard guard(mutex_);
  return count_ == 0 ? nullptr : slots_[first_];
}

int32_t opaqueCMSimpleQueue::count() const {
  std::lock_guard guard(mutex_);
  return static_cast<int32_t>(count_);
}

// Forgets the elements without releasing them or clearing the slots. Whoever owns the pointers
// still has to free them.
void opaqueCMSimpleQueue::reset() {
  std::lock_guard guard(mutex_);
  first_ = 0;
  count_ = 0;
}

namespace {

// Slots are allocated up front; past this the platform's allocation would fail too.
constexpr int32_t kMaxCapacity = 1 << 24;

// Writable state behind a const object reference: the queue's own locks guard it.
opaqueCMSimpleQueue* queue(CMSimpleQueueRef ref) {
  return const_cast<opaqueCMSimpleQueue*>(CFObject::as<opaqueCMSimpleQueue>(ref));
}

}  // namespace

OSStatus CMSimpleQueueCreate(CFAllocatorRef, int32_t capacity, CMSimpleQueueRef* queueOut) {
  standin::faults::CreateCall<"CMSimpleQueueCreate"> call;
  if (auto status = call.begin(queueOut, kCMSimpleQueueError_RequiredParameterMissing)) {
    return *status;
  }
  if (capacity < 1) {
    return kCMSimpleQueueError_ParameterOutOfRange;
  }
  if (capacity > kMaxCapacity) {
    return kCMSimpleQueueError_AllocationFailed;
  }
  if (call.producesNothing()) {
    return noErr;
  }
  *queueOut = standin::media::makeObject<opaqueCMSimpleQueue>(capacity);
  return noErr;
}

OSStatus CMSimpleQueueEnqueue(CMSimpleQueueRef ref, const void* element) {
  // A fault returns before the queue is touched, so nothing is stored and no wake-up follows.
  if (auto status = standin::faults::enter<"CMSimpleQueueEnqueue">().takeFault()) {
    return *status;
  }
  auto* object = queue(ref);
  if (object == nullptr || element == nullptr) {
    return kCMSimpleQueueError_RequiredParameterMissing;
  }
  const OSStatus status = object->enqueue(element);
  // After the element lock is released: the consumer dequeues from its wake-up.
  if (auto wakeup = enqueueWakeup.load(std::memory_order_acquire); status == noErr && wakeup != nullptr) {
    wakeup(ref);
  }
  return status;
}

const void* CMSimpleQueueDequeue(CMSimpleQueueRef ref) {
  standin::faults::enter<"CMSimpleQueueDequeue">();
  auto* object = queue(ref);
  return object == nullptr ? nullptr : object->dequeue();
}

const void* CMSimpleQueueGetHead(CMSimpleQueueRef ref) {
  standin::faults::enter<"CMSimpleQueueGetHead">();
  const auto* object = queue(ref);
  return object == nullptr ? nullptr : object->head();
}

int32_t CMSimpleQueueGetCount(CMSimpleQueueRef ref) {
  standin::faults::enter<"CMSimpleQueueGetCount">();
  const auto* object = queue(ref);
  return object == nullptr ? 0 : object->count();
}

int32_t CMSimpleQueueGetCapacity(CMSimpleQueueRef ref) {
  standin::faults::enter<"CMSimpleQueueGetCapacity">();
  const auto* object = queue(ref);
  return object == nullptr ? 0 : object->capacity();
}

OSStatus CMSimpleQueueReset(CMSimpleQueueRef ref) {
  if (auto status = standin::faults::enter<"CMSimpleQueueReset">().takeFault()) {
    return *status;
  }
  auto* object = queue(ref);
  if (object == nullptr) {
    return kCMSimpleQueueError_RequiredParameterMissing;
  }
  object->reset();
  return noErr;
}

CFTypeID CMSimpleQueueGetTypeID() { return standin::media::typeIDOf(standin::ObjectKind::SimpleQueue); }
