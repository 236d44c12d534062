// The root object. Objective-C classes are C++ classes in namespace mac;
// strong references are shared_ptr, weak ones weak_ptr, on every platform.
#pragma once

#include <memory>

namespace mac {

// Root of every platform class and of the product's own source classes, so a
// lazily created member or a handler can take a weak reference to its owner.
class NSObject : public std::enable_shared_from_this<NSObject> {
 public:
  NSObject() = default;
  NSObject(const NSObject&) = delete;
  NSObject& operator=(const NSObject&) = delete;
  virtual ~NSObject() = default;

  // A weak reference to this object as its own class; the object must be
  // owned by a shared_ptr (that is, fully constructed).
  template <typename T>
  std::weak_ptr<T> weakSelf() {
    return std::static_pointer_cast<T>(shared_from_this());
  }
};

}  // namespace mac
