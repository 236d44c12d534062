// @synchronized (object) { ... }: a recursive monitor keyed by the object's
// address, held for the guard's scope and released on every path out. A
// null object is accepted and locks nothing, as on the platform.
#pragma once

#include <memory>

namespace mac {

class Synchronized {
 public:
  explicit Synchronized(const void* object);
  template <typename T>
  explicit Synchronized(const std::shared_ptr<T>& object) : Synchronized(static_cast<const void*>(object.get())) {}
  ~Synchronized();
  Synchronized(const Synchronized&) = delete;
  Synchronized& operator=(const Synchronized&) = delete;

 private:
  const void* object_;
};

}  // namespace mac
