// Serial queues: order, exclusivity, attributes, lifetime, and async never inline.
#include <StandIn/MainQueue.h>
#include <dispatch/dispatch.h>
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "DispatchTestSupport.h"

using namespace dispatchtest;

TEST(DispatchQueue, RunsOneBlockAtATimeInSubmissionOrder) {
  auto queue = dispatch_queue_create("test.serial", DISPATCH_QUEUE_SERIAL);
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  auto enter = [&] {
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::this_thread::yield();
  };
  // Plain ints touched only on the queue: the thread sanitizer reports any overlap too.
  std::vector<int> order;
  int syncRuns = 0;
  for (int i = 0; i < 500; ++i) {
    dispatch_async(queue, [&, i] {
      enter();
      order.push_back(i);
      inside.fetch_sub(1);
    });
  }
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        dispatch_sync(queue, [&] {
          enter();
          ++syncRuns;
          inside.fetch_sub(1);
        });
      }
    });
  }
  for (auto& caller : callers) caller.join();
  flush(queue);

  std::vector<int> expected(500);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(syncRuns, 200);
  EXPECT_FALSE(overlapped);
}

TEST(DispatchQueue, KeepsLabelAndAcceptsQualityOfServiceAndAutoreleaseFrequency) {
  auto attr =
      dispatch_queue_attr_make_with_qos_class(dispatch_queue_attr_make_with_autorelease_frequency(
                                                  DISPATCH_QUEUE_SERIAL, DISPATCH_AUTORELEASE_FREQUENCY_WORK_ITEM),
                                              QOS_CLASS_USER_INTERACTIVE, -2);
  auto queue = dispatch_queue_create("test.label", attr);
  EXPECT_STREQ(dispatch_queue_get_label(queue), "test.label");
  int relativePriority = 0;
  EXPECT_EQ(dispatch_queue_get_qos_class(queue, &relativePriority), QOS_CLASS_USER_INTERACTIVE);
  EXPECT_EQ(relativePriority, -2);

  // No queue means the current one, in async and sync blocks alike.
  std::string inAsync, inSync;
  dispatch_async(queue, [&] { inAsync = dispatch_queue_get_label(nullptr); });
  dispatch_sync(queue, [&] { inSync = dispatch_queue_get_label(nullptr); });
  EXPECT_EQ(inAsync, "test.label");
  EXPECT_EQ(inSync, "test.label");
  EXPECT_STREQ(dispatch_queue_get_label(nullptr), "");
  EXPECT_STREQ(dispatch_queue_get_label(dispatch_queue_create(nullptr, DISPATCH_QUEUE_SERIAL)), "");

  auto block = dispatch_block_create_with_qos_class(0, QOS_CLASS_DEFAULT, 0, [&] { inSync = "block"; });
  dispatch_sync(queue, block);
  EXPECT_EQ(inSync, "block");
}

TEST(DispatchQueue, QueueWithATargetIsSerializedWithIt) {
  auto target = dispatch_queue_create("test.target", DISPATCH_QUEUE_SERIAL);
  auto child = dispatch_queue_create_with_target("test.child", DISPATCH_QUEUE_SERIAL, target);
  EXPECT_STREQ(dispatch_queue_get_label(child), "test.child");
  int shared = 0;  // unguarded: only serialization keeps it race-free
  std::vector<std::thread> writers;
  for (const auto& queue : {target, child}) {
    writers.emplace_back([&shared, queue] {
      for (int i = 0; i < 200; ++i) dispatch_async(queue, [&shared] { ++shared; });
    });
  }
  for (auto& writer : writers) writer.join();
  flush(target);
  flush(child);
  EXPECT_EQ(shared, 400);
}

TEST(DispatchQueue, ConcurrentAttributeAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  dispatch_queue_attr_t concurrent{};
  concurrent.concurrent = true;
  EXPECT_DEATH(dispatch_queue_create("test.concurrent", concurrent), "concurrent.*test\\.concurrent");
}

TEST(DispatchQueue, AsyncNeverRunsTheBlockInline) {
  auto queue = dispatch_queue_create("test.async", DISPATCH_QUEUE_SERIAL);
  std::atomic<int> ran{0};
  int seenBeforeReturn = -1;
  // From a sync block and from the queue's own worker: the queue is busy with
  // the caller, so only inline execution could run the block before it returns.
  dispatch_sync(queue, [&] {
    dispatch_async(queue, [&] { ++ran; });
    seenBeforeReturn = ran.load();
  });
  EXPECT_EQ(seenBeforeReturn, 0);
  dispatch_async(queue, [&] {
    dispatch_async(queue, [&] { ++ran; });
    seenBeforeReturn = ran.load();
  });
  flush(queue);  // the outer block
  flush(queue);  // the block it enqueued
  EXPECT_EQ(seenBeforeReturn, 1);
  EXPECT_EQ(ran.load(), 2);

  // Onto the main queue from the main thread (the test's thread).
  standin::mainqueue::hold();
  dispatch_async(dispatch_get_main_queue(), [&] { ++ran; });
  EXPECT_EQ(ran.load(), 2);
  EXPECT_EQ(standin::mainqueue::pending(), 1u);
  standin::mainqueue::runAll();
  standin::mainqueue::release();
  EXPECT_EQ(ran.load(), 3);
}

TEST(DispatchQueue, DroppedQueueFinishesItsBlocksAndFreesItsThread) {
  std::thread([] {}).join();
  const size_t before = threadCount();
  std::atomic<int> ran{0};
  for (int i = 0; i < 100; ++i) {
    auto queue = dispatch_queue_create("test.dropped", DISPATCH_QUEUE_SERIAL);
    for (int j = 0; j < 3; ++j) {
      dispatch_async(queue, [&] {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++ran;
      });
    }
    // A block that holds the last handle drops it on the queue's own worker.
    dispatch_async(queue, [&ran, queue] { ++ran; });
  }
  EXPECT_TRUE(waitUntil([&] { return ran.load() == 400; }));
  EXPECT_TRUE(waitUntil([&] { return threadCount() <= before; }))
      << threadCount() << " threads, " << before << " before";
}
