// Process-wide objects that platform threads may still use while static
// destructors run at exit: made once and never destroyed.
#pragma once

#include <memory>
#include <utility>

namespace standin::system {

template <typename T, typename... Arguments>
T& immortal(Arguments&&... arguments) {
  return *std::make_unique<T>(std::forward<Arguments>(arguments)...).release();
}

// The one shared object of a class, as its class method returns it.
template <typename T>
const std::shared_ptr<T>& sharedInstance() {
  static const std::shared_ptr<T>& instance = immortal<std::shared_ptr<T>>(std::make_shared<T>());
  return instance;
}

}  // namespace standin::system
