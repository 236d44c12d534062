// Small dispatch conveniences shared by the routing state and both streams.
#pragma once

#include <dispatch/dispatch.h>

#include <cstdint>

namespace kestro {

// A serial queue of user-interactive quality, as every frame queue is.
inline dispatch_queue_t makeUserInteractiveQueue(const char* label) {
  const dispatch_queue_attr_t attributes =
      dispatch_queue_attr_make_with_qos_class(DISPATCH_QUEUE_SERIAL, QOS_CLASS_USER_INTERACTIVE, 0);
  return dispatch_queue_create(label, attributes);
}

// The monotonic uptime clock every recorded or sent host time comes from.
inline uint64_t uptimeNanoseconds() { return clock_gettime_nsec_np(CLOCK_UPTIME_RAW); }

}  // namespace kestro
