// Storage for a process-wide value whose destructor never runs. Platform
// threads (the main queue's delegate callbacks, status workers) may still use
// the activation globals while the process runs its static destructors.
#pragma once

namespace kestro::bridge {

template <typename T>
union NeverDestroyed {
  constexpr NeverDestroyed() : value() {}
  ~NeverDestroyed() {}
  NeverDestroyed(const NeverDestroyed&) = delete;
  NeverDestroyed& operator=(const NeverDestroyed&) = delete;

  T value;
};

}  // namespace kestro::bridge
