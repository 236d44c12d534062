// Objective-C runtime stand-in: the recursive object monitor behind
// @synchronized (mac::Synchronized). Monitors are keyed by object address and
// are recursive per thread.
#pragma once

enum {
  OBJC_SYNC_SUCCESS = 0,
  OBJC_SYNC_NOT_OWNING_THREAD_ERROR = -1,
};

// Enter waits while another thread holds the object's monitor. A null object
// is accepted and does nothing, as on the platform.
int objc_sync_enter(const void* object);
// OBJC_SYNC_NOT_OWNING_THREAD_ERROR when the calling thread does not hold it.
int objc_sync_exit(const void* object);
