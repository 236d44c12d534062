// Owner of one CoreFoundation-style reference (create/copy rule): released
// exactly once when the owner goes, moved but never copied implicitly.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <utility>

namespace kestro {

template <typename Ref>
class CFReference {
 public:
  CFReference() = default;
  // Takes over a reference the caller owns (the result of a create or copy call).
  explicit CFReference(Ref ref) : ref_(ref) {}
  ~CFReference() { reset(); }
  CFReference(const CFReference&) = delete;
  CFReference& operator=(const CFReference&) = delete;
  CFReference(CFReference&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
  CFReference& operator=(CFReference&& other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.ref_, nullptr));
    }
    return *this;
  }

  // A new owner of an extra reference to a borrowed object.
  static CFReference retain(Ref ref) {
    if (ref != nullptr) {
      CFRetain(ref);
    }
    return CFReference(ref);
  }

  Ref get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }

  // Out-slot for a create call; releases what was held first.
  Ref* out() {
    reset();
    return &ref_;
  }

  void reset(Ref ref = nullptr) {
    if (ref_ != nullptr) {
      CFRelease(ref_);
    }
    ref_ = ref;
  }

  // Hands the reference to a new owner (a queue, say).
  [[nodiscard]] Ref release() { return std::exchange(ref_, nullptr); }

 private:
  Ref ref_ = nullptr;
};

}  // namespace kestro
