// One counted reference to a sample buffer. Copies retain, so it can ride in
// dispatch blocks, which must be copyable.
#pragma once

#include <CoreMedia/CoreMedia.h>

#include <utility>

namespace standin::framework {

class RetainedSample {
 public:
  RetainedSample() = default;
  // An extra reference to a borrowed buffer; null stays null.
  static RetainedSample retain(CMSampleBufferRef sample) { return RetainedSample(sample); }

  RetainedSample(const RetainedSample& other) : RetainedSample(other.sample_) {}
  RetainedSample(RetainedSample&& other) noexcept : sample_(std::exchange(other.sample_, nullptr)) {}
  RetainedSample& operator=(RetainedSample other) noexcept {
    std::swap(sample_, other.sample_);
    return *this;
  }
  ~RetainedSample() { reset(); }

  CMSampleBufferRef get() const { return sample_; }
  explicit operator bool() const { return sample_ != nullptr; }
  void reset() {
    if (sample_ != nullptr) {
      CFRelease(std::exchange(sample_, nullptr));
    }
  }

 private:
  explicit RetainedSample(CMSampleBufferRef sample) : sample_(sample) {
    if (sample_ != nullptr) {
      CFRetain(sample_);
    }
  }

  CMSampleBufferRef sample_ = nullptr;
};

}  // namespace standin::framework
