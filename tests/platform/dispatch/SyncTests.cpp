// dispatch_sync: order, caller's thread, the fast path, deadlock detection, progress.
#include <StandIn/MainQueue.h>
#include <dispatch/dispatch.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DispatchTestSupport.h"

using namespace dispatchtest;

// The gate holds the first block in place, so the sync block has to wait its turn on the serial
// queue. The vector then shows which block ran first, and comparing two thread ids shows that the
// waiting caller ran its own block rather than a worker.
TEST(DispatchSync, WaitsForEarlierBlocksAndRunsOnTheCallersThread) {
  auto queue = dispatch_queue_create("test.sync", DISPATCH_QUEUE_SERIAL);
  Gate gate;
  std::vector<std::string> order;  // touched only on the queue
  dispatch_async(queue, [&] {
    gate.wait();
    order.push_back("earlier");
  });
  // These and the flag are written on the caller thread and read after it is joined, so they need
  // no atomics.
  std::thread::id callerThread, ranOn;
  bool finishedWhenReturned = false;
  std::thread caller([&] {
    callerThread = std::this_thread::get_id();
    bool finished = false;
    dispatch_sync(queue, [&] {
      order.push_back("sync");
      ranOn = std::this_thread::get_id();
      // The pause gives a dispatch_sync that returned too early something to miss: it would copy
      // finished while it is still false.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      finished = true;
    });
    finishedWhenReturned = finished;
  });
  // Opening the gate too soon would still give the same order, but the caller might then find the
  // queue idle and no wait would be tested.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the caller queue up behind the gate
  gate.open();
  caller.join();

  EXPECT_EQ(order, (std::vector<std::string>{"earlier", "sync"}));
  EXPECT_EQ(ranOn, callerThread);
  EXPECT_TRUE(finishedWhenReturned);
}

TEST(DispatchSync, TakesAnIdleQueueWithoutAThreadAndHandsItBack) {
  auto queue = dispatch_queue_create("test.fast", DISPATCH_QUEUE_SERIAL);
  std::thread([] {}).join();
  // Counted before the first sync, so a worker started for one of the calls below and still alive
  // would show as a higher number afterwards.
  const size_t before = threadCount();
  int runs = 0;
  // A plain int is enough, because each call returns only after its block has run.
  for (int i = 0; i < 1000; ++i) dispatch_sync(queue, [&] { ++runs; });
  EXPECT_EQ(runs, 1000);
  EXPECT_LE(threadCount(), before);  // no worker woken for an idle queue

  // Blocks enqueued while the caller holds the queue run after it.
  std::vector<std::string> order;
  dispatch_sync(queue, [&] {
    // This only enqueues. The serial queue is held by the enclosing block until that ends, so
    // "sync" is pushed first.
    dispatch_async(queue, [&] { order.push_back("enqueued meanwhile"); });
    order.push_back("sync");
  });
  flush(queue);
  EXPECT_EQ(order, (std::vector<std::string>{"sync", "enqueued meanwhile"}));
}

// Each case has to end its process, so it runs inside EXPECT_DEATH, and the queues are created in
// the closure that the child runs. The messages are regular expressions, hence the escaped dots in
// the labels.
TEST(DispatchSync, OntoAQueueTheThreadRunsOnAbortsNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* message;
  };
  const Case cases[] = {
      {"from its own sync block",
       [] {
         auto queue = dispatch_queue_create("test.self", DISPATCH_QUEUE_SERIAL);
         // The inner call waits for the outer block to end, and the outer block waits for the
         // inner call to return.
         dispatch_sync(queue, [&] { dispatch_sync(queue, [] {}); });
       },
       "dispatch_sync onto queue \"test\\.self\""},
      {"through a nested sync",
       [] {
         auto outer = dispatch_queue_create("test.outer", DISPATCH_QUEUE_SERIAL);
         auto inner = dispatch_queue_create("test.inner", DISPATCH_QUEUE_SERIAL);
         // The queue waited for is not the innermost one. Looking only at the current queue would
         // find "test.inner" and miss that this thread still holds "test.outer".
         dispatch_sync(outer, [&] { dispatch_sync(inner, [&] { dispatch_sync(outer, [] {}); }); });
       },
       "\"test\\.outer\""},
      {"from its worker",
       [] {
         auto queue = dispatch_queue_create("test.worker", DISPATCH_QUEUE_SERIAL);
         dispatch_async(queue, [&] { dispatch_sync(queue, [] {}); });
         // The abort comes from another thread. Nobody opens this gate, so the calling thread
         // stays here until the process dies instead of returning, which the death test would
         // count as a failure.
         Gate().wait();
       },
       "\"test\\.worker\""},
      {"onto the target of the current queue",
       [] {
         auto target = dispatch_queue_create("test.target", DISPATCH_QUEUE_SERIAL);
         auto child = dispatch_queue_create_with_target("test.child", DISPATCH_QUEUE_SERIAL, target);
         // Blocks of the child run on its target, so a running child block also occupies the
         // target.
         dispatch_sync(child, [&] { dispatch_sync(target, [] {}); });
       },
       "\"test\\.target\""},
      {"onto the main queue while stepping it",
       [] {
         standin::mainqueue::hold();
         dispatch_async(dispatch_get_main_queue(), [] { dispatch_sync(dispatch_get_main_queue(), [] {}); });
         standin::mainqueue::runOne();
       },
       "\"com\\.apple\\.main-thread\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.run(), c.message);
  }
}

// While the busy queue is held, 1 block holds it, 32 wait for it and 64 must meet, so 97 blocks
// have to be in progress together. A fixed pool smaller than that would leave some of the 64
// without a thread.
TEST(DispatchSync, BlockedCallersDoNotStarveOtherQueues) {
  auto busy = dispatch_queue_create("test.busy", DISPATCH_QUEUE_SERIAL);
  Gate release;
  dispatch_async(busy, [&] { release.wait(); });

  // Many queues whose blocks wait in dispatch_sync on the busy one ...
  constexpr int kWaiting = 32;
  std::vector<dispatch_queue_t> waiting;
  std::atomic<int> waited{0};
  for (int i = 0; i < kWaiting; ++i) {
    waiting.push_back(dispatch_queue_create("test.waiting", DISPATCH_QUEUE_SERIAL));
    dispatch_async(waiting.back(), [&] {
      dispatch_sync(busy, [] {});
      ++waited;
    });
  }
  // ... and still more queues than any small pool has threads can all run at once.
  constexpr int kTogether = 64;
  Rendezvous rendezvous(kTogether);
  std::atomic<int> met{0};
  std::vector<dispatch_queue_t> others;
  for (int i = 0; i < kTogether; ++i) {
    others.push_back(dispatch_queue_create("test.other", DISPATCH_QUEUE_SERIAL));
    dispatch_async(others.back(), [&] {
      // Each block waits for the other 63, so met reaches 64 only if all of them run at the same
      // time.
      if (rendezvous.arriveAndWait()) ++met;
    });
  }
  for (const auto& queue : others) flush(queue);
  EXPECT_EQ(met.load(), kTogether);

  // Opened only after the check above. Earlier, the 32 waiting blocks could finish and lend their
  // threads to the others, hiding the shortage the test looks for.
  release.open();
  // The blocks refer to locals of this test, so each queue is drained before those go out of
  // scope.
  for (const auto& queue : waiting) flush(queue);
  EXPECT_EQ(waited.load(), kWaiting);
}
