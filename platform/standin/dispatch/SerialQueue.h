// The executor behind a serial dispatch queue: one block at a time, in order.
// Asynchronous blocks run on a worker thread of the queue's own, started
// lazily; dispatch_sync runs its block on the caller's thread, taking an idle
// queue directly and handing it back so that blocks enqueued meanwhile follow.
#pragma once

#include <dispatch/dispatch.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace standin::detail {

class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
 public:
  enum class Worker {
    // Ends after an idle spell and when the queue is closed; restarted on demand.
    Lingering,
    // Serves the queue for good once started (the main queue).
    Permanent,
  };

  SerialQueue(std::string label, Worker worker);
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }

  void async(dispatch_block_t block);
  // The caller checks first that it is not running on this queue.
  void sync(const dispatch_block_t& block);
  // The last handle is gone: finish what is pending, then free the worker.
  void close();

  // Main-queue controls: a held queue is served by nobody until released;
  // runOne steps it on the calling thread.
  void hold();
  void release();
  bool held() const;
  size_t pending() const;
  bool runOne();
  // Serves the queue on the calling thread for good (dispatch_main).
  [[noreturn]] void serveForever();

 private:
  struct SyncTicket {
    std::condition_variable granted;
    bool isGranted = false;
    bool finished = false;
  };
  // An asynchronous block, or a dispatch_sync caller waiting for its turn.
  struct Item {
    dispatch_block_t block;
    std::shared_ptr<SyncTicket> ticket;
  };

  void runBlock(Item& item);
  void workerMain();
  void serveLocked(std::unique_lock<std::mutex>& lock, bool forever);
  bool canTakeLocked() const { return !busy_ && !held_ && !items_.empty(); }
  void grantFrontLocked();
  void kickLocked();
  void releaseLocked();

  const std::string label_;
  const Worker workerKind_;

  mutable std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable becameFree_;
  std::deque<Item> items_;
  bool busy_ = false;  // a thread runs on the queue (worker or sync caller)
  bool held_ = false;
  bool closed_ = false;
  bool workerRunning_ = false;
  bool servedForever_ = false;
};

}  // namespace standin::detail
