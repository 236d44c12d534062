// How a frame takes the writer lock: never behind a call that may wait on the
// platform, but always behind a brief holder, also one that has only just
// taken the lock and not yet said what it is.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "producer/SinkConnection.h"
#include "producer/ZovaVavoRiveWriterLock.h"

namespace kestro::bridge {
namespace {

TEST(LockForFrameTest, TakesAFreeLock) {
  const std::unique_lock<std::mutex> lock = LockForFrame();
  EXPECT_TRUE(lock.owns_lock());
}

// A holder on another thread keeps the lock until `release` is set.
template <typename Holder>
void HoldOnAnotherThread(std::promise<void>& held, std::shared_future<void> release) {
  const Holder holder;
  held.set_value();
  release.wait();
}

struct ControlCall {
  ZovaVavoRiveWriterLock lock{ZovaVavoRiveWriterLock::MayWaitOnPlatform};
};
struct FiguresCopy {
  ZovaVavoRiveWriterLock lock{ZovaVavoRiveWriterLock::Brief};
};
// The lock as a holder has it before it has said what it is.
struct JustTaken {
  std::lock_guard<std::mutex> guard{gWriterMutex};
};
// A shutdown that learns only under the lock that it closes the sink.
struct ClosingShutdown {
  ZovaVavoRiveWriterLock lock{ZovaVavoRiveWriterLock::Brief};
  ClosingShutdown() { lock.mayWaitOnPlatform(); }
};

template <typename Holder>
void ExpectDroppedAtOnce() {
  std::promise<void> held;
  std::promise<void> release;
  std::thread control(HoldOnAnotherThread<Holder>, std::ref(held), release.get_future().share());
  held.get_future().wait();
  EXPECT_FALSE(LockForFrame().owns_lock());
  release.set_value();
  control.join();
  EXPECT_TRUE(LockForFrame().owns_lock());
}

TEST(LockForFrameTest, ComesBackWithoutTheLockWhileACallMayWaitOnThePlatform) {
  ExpectDroppedAtOnce<ControlCall>();
  ExpectDroppedAtOnce<ClosingShutdown>();
}

template <typename Holder>
void ExpectWaitedOut() {
  std::promise<void> held;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread holder(HoldOnAnotherThread<Holder>, std::ref(held), released);
  held.get_future().wait();
  auto frame = std::async(std::launch::async, [] { return LockForFrame().owns_lock(); });
  EXPECT_EQ(frame.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  release.set_value();
  EXPECT_TRUE(frame.get());
  holder.join();
}

TEST(LockForFrameTest, WaitsOutABriefHolder) {
  ExpectWaitedOut<FiguresCopy>();
  ExpectWaitedOut<JustTaken>();
}

}  // namespace
}  // namespace kestro::bridge
