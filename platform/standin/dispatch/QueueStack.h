// The queues the calling thread is running on: the queue whose worker it is,
// plus every queue it entered with dispatch_sync, innermost last.
#pragma once

namespace standin::detail {

class SerialQueue;

class QueueStack {
 public:
  // The calling thread runs on `queue` for the lifetime of the scope.
  class Scope {
   public:
    explicit Scope(const SerialQueue* queue);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

  static bool contains(const SerialQueue* queue);
  static bool empty();
  // The innermost queue, or null outside any queue.
  static const SerialQueue* top();
};

}  // namespace standin::detail
