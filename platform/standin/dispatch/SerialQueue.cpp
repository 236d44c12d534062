/*
 * Serializes blocks by passing one flag, busy_, between the worker, dispatch_sync callers and
 * runOne. Work enters items_ under mutex_, and kickLocked then grants a waiting sync caller or
 * wakes or starts the worker. Whoever holds busy_ runs its block unlocked and gives the queue back
 * through releaseLocked, which kicks the next item. Methods ending in Locked expect mutex_ to be
 * held.
 */
#include "SerialQueue.h"

#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "support/Fatal.h"
#include "QueueStack.h"
#include "PromptWakeups.h"

namespace standin::detail {

using support::fatal;

namespace {
// How long an idle worker waits for more work before its thread ends.
constexpr std::chrono::seconds kWorkerLinger{2};
}  // namespace

SerialQueue::SerialQueue(std::string label, Worker worker) : label_(std::move(label)), workerKind_(worker) {}

void SerialQueue::async(dispatch_block_t block) {
  std::lock_guard lock(mutex_);
  items_.push_back(Item{std::move(block), nullptr});
  kickLocked();
}

void SerialQueue::sync(const dispatch_block_t& block) {
  std::unique_lock lock(mutex_);
  std::shared_ptr<SyncTicket> ticket;
  // An idle but held queue, or one with items waiting, also makes the caller line up, so it cannot
  // overtake earlier blocks.
  if (busy_ || held_ || !items_.empty()) {
    ticket = std::make_shared<SyncTicket>();
    items_.push_back(Item{nullptr, ticket});
    kickLocked();
    // The granter has already set busy_, so this thread owns the queue on waking; the flag filters
    // out spurious wake-ups.
    ticket->granted.wait(lock, [&] { return ticket->isGranted; });
  } else {
    busy_ = true;  // idle: take it on this thread, no wake-up
  }
  lock.unlock();

  // Hand the queue back even if the block throws.
  struct HandBack {
    SerialQueue& queue;
    SyncTicket* ticket;
    ~HandBack() {
      std::lock_guard relock(queue.mutex_);
      if (ticket) ticket->finished = true;
      queue.releaseLocked();
    }
  } handBack{*this, ticket.get()};
  // Declared after handBack and so destroyed before it: the thread leaves the queue stack before
  // another taker can get the queue.
  QueueStack::Scope scope(this);
  block();
}

void SerialQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  workAvailable_.notify_all();
}

void SerialQueue::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void SerialQueue::release() {
  std::lock_guard lock(mutex_);
  held_ = false;
  kickLocked();
}

bool SerialQueue::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

size_t SerialQueue::pending() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

// Ignores held_, which is what lets a held queue be stepped. It waits for a running block to end
// first and returns false if nothing is queued then.
bool SerialQueue::runOne() {
  std::unique_lock lock(mutex_);
  becameFree_.wait(lock, [&] { return !busy_; });
  if (items_.empty()) return false;
  Item item = std::move(items_.front());
  items_.pop_front();
  busy_ = true;
  if (item.ticket) {
    // A dispatch_sync caller's turn: its block runs on its own thread.
    item.ticket->isGranted = true;
    item.ticket->granted.notify_one();
    // Waits for this ticket rather than for busy_, since releaseLocked may pass the queue to the
    // next taker before this thread wakes.
    becameFree_.wait(lock, [&] { return item.ticket->finished; });
    return true;
  }
  lock.unlock();
  runBlock(item);
  lock.lock();
  releaseLocked();
  return true;
}

void SerialQueue::serveForever() {
  std::unique_lock lock(mutex_);
  if (servedForever_) fatal("dispatch_main called twice");
  servedForever_ = true;
  workAvailable_.notify_all();  // a lazily started worker hands over
  serveLocked(lock, true);
  fatal("the main queue stopped being served");
}

void SerialQueue::runBlock(Item& item) {
  {
    QueueStack::Scope scope(this);
    item.block();
  }
  // Captures may hold the last handle of this queue; drop them unlocked.
  item.block = nullptr;
}

void SerialQueue::workerMain() {
  kestro::preferPromptWakeups();
  std::unique_lock lock(mutex_);
  serveLocked(lock, false);
  workerRunning_ = false;
}

void SerialQueue::serveLocked(std::unique_lock<std::mutex>& lock, bool forever) {
  for (;;) {
    // Once dispatch_main serves the queue, the worker leaves here before taking another item, so
    // there is one server.
    if (!forever && servedForever_) return;
    if (canTakeLocked()) {
      if (items_.front().ticket) {
        grantFrontLocked();
        continue;
      }
      Item item = std::move(items_.front());
      items_.pop_front();
      busy_ = true;
      lock.unlock();
      runBlock(item);
      lock.lock();
      releaseLocked();
      continue;
    }
    if (forever || workerKind_ == Worker::Permanent) {
      workAvailable_.wait(lock);
      continue;
    }
    if (closed_ && items_.empty() && !busy_) return;
    // A timeout with items still queued, as on a held queue, does not end the worker.
    if (workAvailable_.wait_for(lock, kWorkerLinger) == std::cv_status::timeout && items_.empty()) return;
  }
}

void SerialQueue::grantFrontLocked() {
  std::shared_ptr<SyncTicket> ticket = std::move(items_.front().ticket);
  items_.pop_front();
  busy_ = true;
  ticket->isGranted = true;
  ticket->granted.notify_one();
}

// Does nothing while the queue is busy or held; releaseLocked or release kicks again later. A sync
// caller at the front is granted directly, without a worker.
void SerialQueue::kickLocked() {
  if (!canTakeLocked()) return;
  if (items_.front().ticket) {
    grantFrontLocked();
    return;
  }
  if (workerRunning_ || servedForever_) {
    workAvailable_.notify_all();
    return;
  }
  // Set before the thread exists, so that another enqueue does not start a second worker. The
  // thread's shared reference keeps the executor alive after the last handle has gone.
  workerRunning_ = true;
  try {
    std::thread([self = shared_from_this()] { self->workerMain(); }).detach();
  } catch (const std::system_error& error) {
    fatal("cannot start the worker of queue \"" + label_ + "\": " + error.what());
  }
}

void SerialQueue::releaseLocked() {
  busy_ = false;
  becameFree_.notify_all();
  kickLocked();
  // kickLocked wakes nobody when the queue is empty, so a closed queue's worker is told here that
  // it can end.
  if (closed_ && items_.empty()) workAvailable_.notify_all();
}

}  // namespace standin::detail
