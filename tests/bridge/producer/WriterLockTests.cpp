// How a frame takes the writer lock: never behind another holder, except the
// status query's brief copy of the figures, which it waits out.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "ZovaVavoRiveSinkConnection.h"
#include "ZovaVavoRiveWriterLock.h"

namespace kestro::bridge {
namespace {

TEST(LockForFrameTest, TakesAFreeLock) {
  const std::unique_lock<std::mutex> lock = LockForFrame();
  EXPECT_TRUE(lock.owns_lock());
}

// A control call on another thread holds the lock until `release` is set.
template <typename Holder>
void HoldOnAnotherThread(std::promise<void>& held, std::shared_future<void> release) {
  const Holder holder;
  held.set_value();
  release.wait();
}

struct PlainHolder {
  std::lock_guard<std::mutex> guard{gWriterMutex};
};

TEST(LockForFrameTest, ComesBackWithoutTheLockWhileAControlCallHoldsIt) {
  std::promise<void> held;
  std::promise<void> release;
  std::thread control(HoldOnAnotherThread<PlainHolder>, std::ref(held), release.get_future().share());
  held.get_future().wait();
  EXPECT_FALSE(LockForFrame().owns_lock());
  release.set_value();
  control.join();
  EXPECT_TRUE(LockForFrame().owns_lock());
}

TEST(LockForFrameTest, WaitsOutACopyOfTheFigures) {
  std::promise<void> held;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread reader(HoldOnAnotherThread<FiguresReadLock>, std::ref(held), released);
  held.get_future().wait();
  auto frame = std::async(std::launch::async, [] { return LockForFrame().owns_lock(); });
  EXPECT_EQ(frame.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  release.set_value();
  EXPECT_TRUE(frame.get());
  reader.join();
}

}  // namespace
}  // namespace kestro::bridge
