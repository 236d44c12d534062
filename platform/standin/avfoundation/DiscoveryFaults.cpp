/*
 * Makes discoveries wait or fail on demand. Control calls set a hold flag and one armed fault
 * under a mutex; enterDiscovery waits out the hold, takes a copy of the fault, and acts on it
 * after unlocking.
 */
#include "DiscoveryFaults.h"

#include <mac/NSException.h>

#include <new>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include "NeverDestroyed.h"

namespace standin::capturedevices {
namespace {

// Thrown for a fault outside both exception hierarchies.
struct UnknownDiscoveryFailure {};

}  // namespace

DiscoveryFaults& DiscoveryFaults::shared() {
  static kestro::NeverDestroyed<DiscoveryFaults> instance;
  return instance.get();
}

void DiscoveryFaults::arm(DiscoveryFault fault, int uses) {
  std::lock_guard guard(mutex_);
  fault_ = std::move(fault);
  uses_ = uses;
}

void DiscoveryFaults::clear() {
  std::lock_guard guard(mutex_);
  fault_.reset();
  uses_ = 0;
}

void DiscoveryFaults::hold() {
  std::lock_guard guard(mutex_);
  held_ = true;
}

void DiscoveryFaults::release() {
  {
    std::lock_guard guard(mutex_);
    held_ = false;
  }
  // Notifying after the unlock spares woken threads from blocking on the mutex at once.
  released_.notify_all();
}

size_t DiscoveryFaults::waiting() {
  std::lock_guard guard(mutex_);
  return waiting_;
}

int64_t DiscoveryFaults::count() {
  std::lock_guard guard(mutex_);
  return count_;
}

void DiscoveryFaults::resetCount() {
  std::lock_guard guard(mutex_);
  count_ = 0;
}

void DiscoveryFaults::enterDiscovery() {
  std::optional<DiscoveryFault> fault;
  {
    std::unique_lock lock(mutex_);
    // Counted before the wait, so a held discovery already shows in count() and waiting().
    ++count_;
    ++waiting_;
    // The predicate absorbs spurious wakes, and keeps a thread waiting if hold() is called again
    // before it gets the lock back.
    released_.wait(lock, [this] { return !held_; });
    --waiting_;
    // Read after the wait, so a fault armed or cleared during the hold still takes effect.
    if (uses_ != 0 && fault_) {
      fault = fault_;
      // A count of 2 goes to 1, then 0, and the third discovery passes; a negative count is left
      // as it is and never runs out.
      if (uses_ > 0) {
        --uses_;
      }
    }
  }
  if (!fault) {
    return;
  }
  // Acts on the copy without the lock, so a sleeping discovery does not block others or the
  // control calls.
  std::visit(
      [](const auto& what) {
        using Kind = std::decay_t<decltype(what)>;
        if constexpr (std::is_same_v<Kind, PlatformExceptionFault>) {
          throw mac::NSException(mac::NSGenericException, what.reason);
        } else if constexpr (std::is_same_v<Kind, StandardExceptionFault>) {
          throw std::runtime_error(what.message);
        } else if constexpr (std::is_same_v<Kind, BadAllocFault>) {
          throw std::bad_alloc();
        } else if constexpr (std::is_same_v<Kind, UnknownExceptionFault>) {
          throw UnknownDiscoveryFailure{};
        } else {
          std::this_thread::sleep_for(what.delay);
        }
      },
      *fault);
}

}  // namespace standin::capturedevices
