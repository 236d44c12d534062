#include "ZovaVavoRiveWriterLock.h"

#include <atomic>
#include <thread>

#include "ZovaVavoRiveSinkConnection.h"

namespace kestro::bridge {
namespace {

// Figures readers inside the lock. Counted only once the lock is held, so a
// reader still waiting behind a control call never makes pushFrame wait too.
constinit std::atomic<int> gFiguresReaders{0};

}  // namespace

FiguresReadLock::FiguresReadLock() : lock_(gWriterMutex) { gFiguresReaders.fetch_add(1, std::memory_order_acq_rel); }

FiguresReadLock::~FiguresReadLock() {
  // Unlocked first: a frame waiting on the reader then finds the lock free
  // before it sees the count fall, rather than dropping in between.
  lock_.unlock();
  gFiguresReaders.fetch_sub(1, std::memory_order_acq_rel);
}

std::unique_lock<std::mutex> LockForFrame() {
  std::unique_lock<std::mutex> lock(gWriterMutex, std::try_to_lock);
  while (!lock.owns_lock() && gFiguresReaders.load(std::memory_order_acquire) > 0) {
    std::this_thread::yield();
    (void)lock.try_lock();
  }
  return lock;
}

}  // namespace kestro::bridge
