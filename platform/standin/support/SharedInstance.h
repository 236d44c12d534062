// The one shared object of a class, as its class method returns it
// (+[NSFileManager defaultManager], +[NSBundle mainBundle]). Platform threads
// may still use it while static destructors run at exit, so it is never
// destroyed.
#pragma once

#include <memory>

#include "NeverDestroyed.h"

namespace standin::support {

template <typename T>
const std::shared_ptr<T>& sharedInstance() {
  static kestro::NeverDestroyed<std::shared_ptr<T>> instance(std::make_shared<T>());
  return instance.get();
}

}  // namespace standin::support
