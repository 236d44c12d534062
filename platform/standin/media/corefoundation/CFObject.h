// The one object model behind every CoreFoundation-style reference: an
// atomic reference count and a kind. A new object carries one reference, owned
// by its creator; the last CFRelease destroys it. Constants are immortal:
// retain and release leave them alone and they are not counted as live.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <StandIn/LiveObjects.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace standin::media {

class CFObject {
 public:
  CFObject(const CFObject&) = delete;
  CFObject& operator=(const CFObject&) = delete;
  virtual ~CFObject();

  ObjectKind kind() const { return kind_; }
  void retain() const;
  // Drops one reference; the last one destroys the object.
  void release() const;
  CFIndex retainCount() const;

  // The live object behind a reference; aborts naming `caller` for NULL or
  // for anything that is not a live object.
  static const CFObject& from(CFTypeRef ref, const char* caller);
  // The object as T when it is one (T::kKind), else null; NULL gives null.
  template <typename T>
  static const T* as(CFTypeRef ref) {
    if (ref == nullptr) {
      return nullptr;
    }
    const auto* object = static_cast<const CFObject*>(ref);
    if (!object->isLive() || object->kind_ != T::kKind) {
      return nullptr;
    }
    return static_cast<const T*>(object);
  }

 protected:
  struct Immortal {};
  explicit CFObject(ObjectKind kind);
  CFObject(ObjectKind kind, Immortal);

 private:
  static constexpr uint32_t kLiveMagic = 0x4b43464f;
  bool isLive() const { return magic_ == kLiveMagic; }

  uint32_t magic_ = kLiveMagic;
  ObjectKind kind_;
  bool immortal_;
  mutable std::atomic<CFIndex> references_{1};
};

// A new object with one reference, which the caller owns.
template <typename T, typename... Arguments>
T* makeObject(Arguments&&... arguments) {
  return std::make_unique<T>(std::forward<Arguments>(arguments)...).release();
}

CFTypeID typeIDOf(ObjectKind kind);

}  // namespace standin::media
