/*
 * Provides recursive locks keyed by object address, with a scope guard that enters on construction
 * and exits on destruction. One mutex protects the whole table but is held only for bookkeeping,
 * since waiting on a monitor's condition variable releases it. Null is accepted and locks nothing.
 */
#include <mac/Synchronized.h>
#include <objc/objc-sync.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "NeverDestroyed.h"

namespace {

struct Monitor {
  std::thread::id owner;
  size_t depth = 0;
  size_t waiters = 0;
  std::condition_variable released;
};

// One table for every monitor; an entry lives while it is held or awaited.
struct MonitorTable {
  std::mutex mutex;
  std::map<const void*, Monitor> monitors;
};

MonitorTable& table() {
  static kestro::NeverDestroyed<MonitorTable> instance;
  return instance.get();
}

}  // namespace

int objc_sync_enter(const void* object) {
  if (object == nullptr) {
    return OBJC_SYNC_SUCCESS;
  }
  MonitorTable& all = table();
  std::unique_lock lock(all.mutex);
  // The reference stays valid during the wait: map nodes do not move, and exit does not erase an
  // entry that has waiters.
  Monitor& monitor = all.monitors[object];
  const std::thread::id self = std::this_thread::get_id();
  if (monitor.depth > 0 && monitor.owner == self) {
    ++monitor.depth;
    return OBJC_SYNC_SUCCESS;
  }
  ++monitor.waiters;
  // The depth is tested again on each wakeup, because another thread may enter between the
  // notification and this thread's return.
  monitor.released.wait(lock, [&] { return monitor.depth == 0; });
  --monitor.waiters;
  monitor.owner = self;
  monitor.depth = 1;
  return OBJC_SYNC_SUCCESS;
}

int objc_sync_exit(const void* object) {
  if (object == nullptr) {
    return OBJC_SYNC_SUCCESS;
  }
  MonitorTable& all = table();
  std::lock_guard guard(all.mutex);
  auto found = all.monitors.find(object);
  if (found == all.monitors.end() || found->second.depth == 0 || found->second.owner != std::this_thread::get_id()) {
    return OBJC_SYNC_NOT_OWNING_THREAD_ERROR;
  }
  Monitor& monitor = found->second;
  if (--monitor.depth > 0) {
    return OBJC_SYNC_SUCCESS;
  }
  monitor.owner = std::thread::id();
  if (monitor.waiters > 0) {
    monitor.released.notify_one();
  } else {
    // With nobody waiting the entry goes, so the table does not grow with every object ever
    // locked.
    all.monitors.erase(found);
  }
  return OBJC_SYNC_SUCCESS;
}

namespace mac {

Synchronized::Synchronized(const void* object) : object_(object) { objc_sync_enter(object_); }
Synchronized::~Synchronized() { objc_sync_exit(object_); }

}  // namespace mac
