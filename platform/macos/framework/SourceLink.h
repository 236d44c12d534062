// The link from an Objective-C source proxy to the C++ source it forwards to.
// The framework holds the proxy weakly and the C++ side owns it, so the link
// is cut (detach) before the C++ source goes; a callback that arrives after
// that gets the fallback answer. A callback runs under a shared lock, so
// detach waits for the ones in flight. No C++ exception leaves a callback:
// one that escapes the source ends in the fallback answer.
#pragma once

#include <exception>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace kestro::macos {

template <typename Source>
class SourceLink {
 public:
  explicit SourceLink(Source* source) : source_(source) {}
  SourceLink(const SourceLink&) = delete;
  SourceLink& operator=(const SourceLink&) = delete;

  // Runs call(source) and returns its answer, or fallback when the source is
  // gone or the call threw.
  template <typename Result, typename Call>
  Result forward(Result fallback, Call&& call) {
    std::shared_lock lock(mutex_);
    if (source_ == nullptr) {
      return fallback;
    }
    try {
      return std::forward<Call>(call)(*source_);
    } catch (...) {
      return fallback;
    }
  }

  template <typename Call>
  void forwardVoid(Call&& call) {
    std::shared_lock lock(mutex_);
    if (source_ == nullptr) {
      return;
    }
    try {
      std::forward<Call>(call)(*source_);
    } catch (...) {
    }
  }

  void detach() {
    std::unique_lock lock(mutex_);
    source_ = nullptr;
  }

 private:
  std::shared_mutex mutex_;
  Source* source_;
};

}  // namespace kestro::macos
