// Helpers for the dispatch stand-in's tests: generous waits (the machine may
// be loaded), a gate, a rendezvous, and the process's thread count.
#pragma once

#include <StandIn/Clock.h>
#include <dispatch/dispatch.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include "PollUntil.h"

namespace dispatchtest {

inline constexpr std::chrono::seconds kPatience{30};

// Polls until `done` holds; false if it never did within the patience.
inline bool waitUntil(const std::function<bool()>& done) {
  return testwaits::pollUntil(done, kPatience, std::chrono::milliseconds(1));
}

// An empty dispatch_sync: everything enqueued before it has run.
inline void flush(const dispatch_queue_t& queue) {
  dispatch_sync(queue, [] {});
}

// Threads of this process. Start one thread first: sanitizer runtimes add a
// helper thread of their own when the first one starts.
inline size_t threadCount() {
  using std::filesystem::directory_iterator;
  return static_cast<size_t>(std::distance(directory_iterator("/proc/self/task"), directory_iterator()));
}

class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Lets `count` parties go only once all of them have arrived.
class Rendezvous {
 public:
  explicit Rendezvous(int count) : missing_(count) {}
  bool arriveAndWait() {
    std::unique_lock lock(mutex_);
    if (--missing_ == 0) changed_.notify_all();
    return changed_.wait_for(lock, kPatience, [&] { return missing_ <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int missing_;
};

// Tests that drive time themselves; the clock is real again afterwards.
class ManualClockTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kStart = 1000 * NSEC_PER_SEC;
  void SetUp() override { standin::clock::useManual(kStart); }
  void TearDown() override { standin::clock::useReal(); }
  static uint64_t now() { return standin::clock::nowNanoseconds(); }
};

}  // namespace dispatchtest
