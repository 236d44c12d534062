// The main queue: its own thread, hold and step, and dispatch_main.
#include <StandIn/MainQueue.h>
#include <dispatch/dispatch.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DispatchTestSupport.h"

using namespace dispatchtest;

// Exercises the main queue in three modes: served by a thread of its own, held and stepped by the
// test, and handed to the thread that calls `dispatch_main`. Blocks record their thread, label or
// order, and the test reads these once a wait, a step or a join shows they have run. Holding
// changes the queue for the whole process, so a test that holds it must release it before others
// rely on it being served. The `dispatch_main` cases run in child processes, since that call never
// returns.
TEST(DispatchMainQueue, ServedByOneThreadOfItsOwnStrictlySerially) {
  auto main = dispatch_get_main_queue();
  EXPECT_STREQ(dispatch_queue_get_label(main), "com.apple.main-thread");
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::vector<int> order;
  std::atomic<int> inside{0}, done{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 200; ++i) {
    dispatch_async(main, [&, i] {
      // fetch_add returns the count before the addition, so anything but 0 means another block is
      // still inside.
      if (inside.fetch_add(1) != 0) overlapped = true;
      {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        order.push_back(i);
      }
      inside.fetch_sub(1);
      ++done;
    });
  }
  ASSERT_TRUE(waitUntil([&] { return done.load() == 200; }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  std::vector<int> expected(200);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(overlapped);
}

TEST(DispatchMainQueue, HeldQueueIsSteppedOnTheCallingThreadAsTheMainQueue) {
  auto main = dispatch_get_main_queue();
  standin::mainqueue::hold();
  EXPECT_TRUE(standin::mainqueue::held());
  std::vector<std::string> ran;  // the held queue runs only on this thread
  std::string label;
  std::thread::id ranOn;
  dispatch_async(main, [&] {
    ran.push_back("a");
    label = dispatch_queue_get_label(nullptr);
    ranOn = std::this_thread::get_id();
  });
  dispatch_async(main, [&] {
    ran.push_back("b");
    dispatch_async(main, [&] { ran.push_back("c"); });
  });
  // Only "a" and "b" count here: "c" is not enqueued until "b" runs.
  EXPECT_EQ(standin::mainqueue::pending(), 2u);
  EXPECT_TRUE(ran.empty());

  EXPECT_TRUE(standin::mainqueue::runOne());
  EXPECT_EQ(ran, std::vector<std::string>{"a"});
  EXPECT_EQ(label, "com.apple.main-thread");
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // The two are "b" and the "c" it enqueues while running, so runAll also takes work added during
  // the call.
  EXPECT_EQ(standin::mainqueue::runAll(), 2u);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(standin::mainqueue::runOne());

  // A dispatch_sync caller waits for its turn too; stepping lets it run on its own thread.
  std::thread::id syncCaller, syncRanOn;
  std::thread caller([&] {
    syncCaller = std::this_thread::get_id();
    dispatch_sync(main, [&] { syncRanOn = std::this_thread::get_id(); });
  });
  // The other thread may not have reached its dispatch_sync yet, and stepping an empty queue
  // returns false.
  ASSERT_TRUE(waitUntil([] { return standin::mainqueue::pending() == 1; }));
  EXPECT_TRUE(standin::mainqueue::runOne());
  // Joining first makes both thread ids safe to read without a lock.
  caller.join();
  EXPECT_EQ(syncRanOn, syncCaller);

  standin::mainqueue::release();
  EXPECT_FALSE(standin::mainqueue::held());
  std::atomic<bool> served{false};
  dispatch_async(main, [&] { served = true; });
  EXPECT_TRUE(waitUntil([&] { return served.load(); }));
}

TEST(DispatchMainQueue, DispatchMainServesItOnTheCallingThreadForGood) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exits 0 once a block runs on the thread that called dispatch_main.
  auto serveAndProbe = [](bool ownThreadFirst) {
    auto main = dispatch_get_main_queue();
    // Here the queue's own thread has demonstrably run a block before dispatch_main is called, so
    // the hand-over starts from a thread already serving. Exit code 3 means that block never ran.
    if (ownThreadFirst) {
      std::atomic<bool> started{false};
      dispatch_async(main, [&] { started = true; });
      if (!waitUntil([&] { return started.load(); })) std::_Exit(3);
    }
    const auto self = std::this_thread::get_id();
    int tries = 0;
    std::function<void()> probe;
    // A block taken by the main queue's own thread before the hand-over tries again.
    probe = [&] {
      if (std::this_thread::get_id() == self) std::_Exit(0);
      // With a sleep of 1 ms between tries, this gives up after at least ten seconds, with an exit
      // code that differs from success.
      if (++tries > 10000) std::_Exit(2);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Enqueues a copy of `probe` whose captures still refer to this frame's locals; they stay
      // alive because dispatch_main does not return.
      dispatch_async(main, probe);
    };
    dispatch_async(main, probe);
    dispatch_main();
  };
  EXPECT_EXIT(serveAndProbe(false), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(serveAndProbe(true), testing::ExitedWithCode(0), "");
}
