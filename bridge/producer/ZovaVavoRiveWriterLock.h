// How the calls share gWriterMutex with pushFrame. A frame never waits behind
// a call that may wait seconds on the platform while it holds the lock
// (prepare, start, stop, cleanup, uninstall, a shutdown that closes the sink):
// it is dropped and counted. Every other holder (the status query's copy of
// the figures, a start or prepare that changes nothing, a load or a shutdown
// that closes nothing) holds the lock for a few loads, and a frame waits it
// out: no frame is lost to it.
#pragma once

#include <mutex>

namespace kestro::bridge {

// gWriterMutex held by a call other than pushFrame, as a scoped guard.
class ZovaVavoRiveWriterLock {
 public:
  enum Kind { Brief, MayWaitOnPlatform };

  explicit ZovaVavoRiveWriterLock(Kind kind);
  ~ZovaVavoRiveWriterLock();
  ZovaVavoRiveWriterLock(const ZovaVavoRiveWriterLock&) = delete;
  ZovaVavoRiveWriterLock& operator=(const ZovaVavoRiveWriterLock&) = delete;

  // From here on the holder may wait on the platform.
  void mayWaitOnPlatform();

 private:
  std::unique_lock<std::mutex> lock_;
  bool marked_ = false;
};

// gWriterMutex for one frame, or not owned while a call that may wait on the
// platform holds it; the caller then drops the frame.
std::unique_lock<std::mutex> LockForFrame();

}  // namespace kestro::bridge
