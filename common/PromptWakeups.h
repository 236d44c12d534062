// Threads that hand frames on sleep and wake several times a frame; on a busy
// machine each wake-up can wait milliseconds for a core, longer than a frame
// period at high rates. A short slice (Linux's slice hint for ordinary
// threads, which anyone may set on their own) lets a woken thread in at once.
// It changes no priority and no share of the CPU; a kernel without it (before
// 6.12) ignores it, and so does a thread that is not an ordinary one.
#pragma once

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#endif

namespace kestro {

inline void preferPromptWakeups() {
#if defined(__linux__)
  // struct sched_attr, which glibc does not declare.
  struct Attributes {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;  // for an ordinary thread: its slice
    uint64_t deadline;
    uint64_t period;
    uint32_t utilMin;
    uint32_t utilMax;
  };
  constexpr uint64_t kSliceNanoseconds = 100'000;  // the least the kernel takes
  const int savedErrno = errno;
  if (sched_getscheduler(0) == SCHED_OTHER) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    if (errno == 0) {
      Attributes attributes{};
      attributes.size = sizeof attributes;
      attributes.policy = SCHED_OTHER;
      attributes.nice = nice;  // kept as it is
      attributes.runtime = kSliceNanoseconds;
      syscall(SYS_sched_setattr, 0, &attributes, 0);
    }
  }
  errno = savedErrno;
#endif
}

}  // namespace kestro
