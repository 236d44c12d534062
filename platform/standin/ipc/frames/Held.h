// One counted reference to a stand-in object, taken and dropped through the
// object model itself so that the transport adds nothing to the call counts
// that tests read.
#pragma once

#include <utility>

#include "framework/CrossProcessInterface.h"

namespace standin::ipc {

template <typename Ref>
class Held {
 public:
  Held() = default;
  // Takes over a reference the caller owns.
  static Held adopt(Ref ref) { return Held(ref); }
  // An extra reference to a borrowed object.
  static Held retain(Ref ref) {
    if (ref != nullptr) {
      media::CFObject::from(ref, "retain").retain();
    }
    return Held(ref);
  }
  Held(Held&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
  Held& operator=(Held&& other) noexcept {
    if (this != &other) {
      reset();
      ref_ = std::exchange(other.ref_, nullptr);
    }
    return *this;
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { reset(); }

  Ref get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }
  // Hands the reference to a new owner.
  Ref release() { return std::exchange(ref_, nullptr); }
  void reset() {
    if (ref_ != nullptr) {
      media::CFObject::from(std::exchange(ref_, nullptr), "release").release();
    }
  }

 private:
  explicit Held(Ref ref) : ref_(ref) {}
  Ref ref_ = nullptr;
};

}  // namespace standin::ipc
