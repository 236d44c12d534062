#include "producer/ZovaVavoRiveWriterLock.h"

#include <atomic>
#include <thread>

#include "producer/SinkConnection.h"

namespace kestro::bridge {
namespace {

// Set only while the holder of gWriterMutex may wait on the platform. A frame
// that finds the lock taken and this clear waits: the holder is brief, or has
// just taken the lock and is about to say that it may wait.
constinit std::atomic<bool> gPlatformWaitHolds{false};

}  // namespace

ZovaVavoRiveWriterLock::ZovaVavoRiveWriterLock(Kind kind) : lock_(gWriterMutex) {
  if (kind == MayWaitOnPlatform) {
    mayWaitOnPlatform();
  }
}

ZovaVavoRiveWriterLock::~ZovaVavoRiveWriterLock() {
  // Cleared before the unlock, so a waiting frame never drops in between.
  if (marked_) {
    gPlatformWaitHolds.store(false, std::memory_order_release);
  }
  lock_.unlock();
}

void ZovaVavoRiveWriterLock::mayWaitOnPlatform() {
  marked_ = true;
  gPlatformWaitHolds.store(true, std::memory_order_release);
}

std::unique_lock<std::mutex> LockForFrame() {
  std::unique_lock<std::mutex> lock(gWriterMutex, std::try_to_lock);
  while (!lock.owns_lock() && !gPlatformWaitHolds.load(std::memory_order_acquire)) {
    std::this_thread::yield();
    (void)lock.try_lock();
  }
  return lock;
}

}  // namespace kestro::bridge
