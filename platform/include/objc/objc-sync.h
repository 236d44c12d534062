// Objective-C runtime stand-in: the recursive object monitor behind
// @synchronized. Monitors are keyed by object address and are recursive per
// thread.
#pragma once

#include <memory>

enum {
  OBJC_SYNC_SUCCESS = 0,
  OBJC_SYNC_NOT_OWNING_THREAD_ERROR = -1,
};

// Enter waits while another thread holds the object's monitor. A null object
// is accepted and does nothing, as on the platform.
int objc_sync_enter(const void* object);
// OBJC_SYNC_NOT_OWNING_THREAD_ERROR when the calling thread does not hold it.
int objc_sync_exit(const void* object);

namespace mac {

// @synchronized (object) { ... }: the monitor is held for the guard's scope,
// released on every path out.
class Synchronized {
 public:
  explicit Synchronized(const void* object) : object_(object) { objc_sync_enter(object_); }
  template <typename T>
  explicit Synchronized(const std::shared_ptr<T>& object) : Synchronized(static_cast<const void*>(object.get())) {}
  ~Synchronized() { objc_sync_exit(object_); }
  Synchronized(const Synchronized&) = delete;
  Synchronized& operator=(const Synchronized&) = delete;

 private:
  const void* object_;
};

}  // namespace mac
