/*
 * Checks the per-object monitor behind objc_sync_enter and objc_sync_exit, and the
 * mac::Synchronized guard that holds it for a scope. A second thread probes from outside what the
 * first one holds. Waits of 50 ms show that a thread is still blocked, and long waits show that it
 * got through.
 */
#include <gtest/gtest.h>
#include <mac/Synchronized.h>
#include <objc/objc-sync.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
// Bounds waits that should succeed, so a slow machine does not fail the test but a real hang still
// ends in a failure.
constexpr auto kGenerous = 30s;

TEST(ObjcSync, IsRecursivePerThreadAndChecksTheOwner) {
  int object = 0;
  EXPECT_EQ(objc_sync_enter(&object), OBJC_SYNC_SUCCESS);
  EXPECT_EQ(objc_sync_enter(&object), OBJC_SYNC_SUCCESS);
  // The async policy forces another thread; a deferred call would run on this one, which owns the
  // monitor.
  EXPECT_EQ(std::async(std::launch::async, [&] { return objc_sync_exit(&object); }).get(),
            OBJC_SYNC_NOT_OWNING_THREAD_ERROR);
  EXPECT_EQ(objc_sync_exit(&object), OBJC_SYNC_SUCCESS);
  EXPECT_EQ(objc_sync_exit(&object), OBJC_SYNC_SUCCESS);
  // Two enters were matched by two exits, so this thread no longer owns the monitor.
  EXPECT_EQ(objc_sync_exit(&object), OBJC_SYNC_NOT_OWNING_THREAD_ERROR);
  EXPECT_EQ(objc_sync_enter(nullptr), OBJC_SYNC_SUCCESS);
  EXPECT_EQ(objc_sync_exit(nullptr), OBJC_SYNC_SUCCESS);
}

TEST(ObjcSync, ExcludesOtherThreadsUntilTheLastExit) {
  int object = 0;
  objc_sync_enter(&object);
  objc_sync_enter(&object);
  std::atomic<bool> entered{false};
  auto other = std::async(std::launch::async, [&] {
    mac::Synchronized guard(&object);
    entered = true;
  });
  EXPECT_EQ(other.wait_for(50ms), std::future_status::timeout);
  // Ownership goes from two levels to one, so the other thread must stay blocked.
  objc_sync_exit(&object);
  EXPECT_EQ(other.wait_for(50ms), std::future_status::timeout);
  EXPECT_FALSE(entered);
  objc_sync_exit(&object);
  ASSERT_EQ(other.wait_for(kGenerous), std::future_status::ready);
  EXPECT_TRUE(entered);
}

TEST(ObjcSync, MonitorsAreKeyedByObject) {
  int held = 0;
  int other = 0;
  mac::Synchronized guard(&held);
  auto elsewhere = std::async(std::launch::async, [&] { mac::Synchronized inner(&other); });
  EXPECT_EQ(elsewhere.wait_for(kGenerous), std::future_status::ready);
}

TEST(ObjcSync, GuardSerialisesWritersAndReleasesOnThrow) {
  auto object = std::make_shared<int>(0);
  long counter = 0;  // plain on purpose: the monitor alone must guard it
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      mac::Synchronized guard(object);
      ++counter;
    }
  };
  std::thread a(work);
  std::thread b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);

  EXPECT_THROW(
      {
        mac::Synchronized guard(object);
        throw std::runtime_error("leaving");
      },
      std::runtime_error);
  // Taken from another thread on purpose: this one could re-enter a monitor left locked and would
  // notice nothing.
  auto after = std::async(std::launch::async, [&] { mac::Synchronized guard(object); });
  EXPECT_EQ(after.wait_for(kGenerous), std::future_status::ready);
}

}  // namespace
