// How pushFrame takes gWriterMutex: never behind a control call (prepare,
// start, stop, cleanup, uninstall, an environment's shutdown), which may wait
// seconds on the platform while it holds the lock. Only the status query's
// copy of the producer figures, which holds it for a few loads, is waited out.
#pragma once

#include <mutex>

namespace kestro::bridge {

// Holds gWriterMutex while the producer figures are copied, marked as such.
class FiguresReadLock {
 public:
  FiguresReadLock();
  ~FiguresReadLock();
  FiguresReadLock(const FiguresReadLock&) = delete;
  FiguresReadLock& operator=(const FiguresReadLock&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
};

// gWriterMutex for one frame, or not owned when another call holds it; the
// caller then drops the frame.
std::unique_lock<std::mutex> LockForFrame();

}  // namespace kestro::bridge
