// Storage for a process-wide object whose destructor never runs: platform
// threads (queue workers, the timer thread, delegate callbacks) may still use
// it while the process runs its static destructors at exit.
#pragma once

#include <utility>

namespace kestro {

template <typename T>
class NeverDestroyed {
 public:
  // constexpr, so that a constinit global of it is made before any code runs.
  template <typename... Args>
  constexpr explicit NeverDestroyed(Args&&... args) : value_(std::forward<Args>(args)...) {}
  ~NeverDestroyed() {}
  NeverDestroyed(const NeverDestroyed&) = delete;
  NeverDestroyed& operator=(const NeverDestroyed&) = delete;

  constexpr T& get() { return value_; }
  constexpr T* operator->() { return &value_; }

 private:
  // A union member is not destroyed with its holder.
  union {
    T value_;
  };
};

}  // namespace kestro
