// Timer sources, driven by the manual clock except where real time is the point.
#include <StandIn/Clock.h>
#include <dispatch/dispatch.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DispatchTestSupport.h"
#include "Waits.h"

using namespace dispatchtest;
using standin::clock::advance;

namespace {

constexpr uint64_t kInterval = 33'333'333;  // 30 per second
constexpr uint64_t kLeeway = 2 * NSEC_PER_MSEC;

// Fixture whose timers all deliver to one serial queue. Handlers run there and not on the test
// thread, so a test moves the clock, flushes the queue and only then reads what a handler wrote.
class DispatchTimer : public ManualClockTest {
 protected:
  // Due at once, then every interval; inactive until resumed.
  dispatch_source_t makeTimer(dispatch_block_t handler) {
    auto timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, queue);
    dispatch_source_set_timer(timer, DISPATCH_TIME_NOW, kInterval, kLeeway);
    // Tests pass null when the handler has to refer to the timer itself, and set it once they hold
    // the handle.
    if (handler) dispatch_source_set_event_handler(timer, std::move(handler));
    return timer;
  }
  void flushQueue() { flush(queue); }

  dispatch_queue_t queue = dispatch_queue_create("test.timer", DISPATCH_QUEUE_SERIAL);
};

}  // namespace

TEST_F(DispatchTimer, InactiveUntilResumedThenFiresAtOnceAndEveryInterval) {
  std::vector<uint64_t> times;  // touched only on the queue
  std::string label;
  std::thread::id handlerThread;
  auto timer = makeTimer([&] {
    times.push_back(now());
    label = dispatch_queue_get_label(nullptr);
    handlerThread = std::this_thread::get_id();
  });
  // Ten deadlines' worth of time passes before the resume. The flush that follows makes the empty
  // result mean that nothing was queued, not just that nothing has run yet.
  advance(10 * kInterval);
  flushQueue();
  EXPECT_TRUE(times.empty());

  // The clock has moved ten intervals since the timer was set, so a first event stamped with this
  // time shows that the past intervals are not made up for.
  const uint64_t resumedAt = now();
  dispatch_resume(timer);
  flushQueue();
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times[0], resumedAt);
  EXPECT_EQ(label, "test.timer");
  EXPECT_NE(handlerThread, std::this_thread::get_id());  // asynchronously, not inside resume

  advance(NSEC_PER_SEC);
  flushQueue();
  // Thirty intervals take 999,999,990 ns and fit into the second, 31 do not. With the event at the
  // resume that makes 31.
  ASSERT_EQ(times.size(), 31u);
  // The times must match to the nanosecond: neither the leeway nor the delay in running a handler
  // may add up from one event to the next.
  for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], resumedAt + i * kInterval) << i;
  dispatch_source_cancel(timer);
}

TEST_F(DispatchTimer, MissedDeadlinesCoalesceIntoOneEvent) {
  int runs = 0;
  auto timer = makeTimer([&] { ++runs; });
  dispatch_resume(timer);
  // Ten deadlines pass while the queue is busy: one event stays pending.
  dispatch_sync(queue, [&] { advance(10 * kInterval); });
  flushQueue();
  // One run for the event at the resume, which was queued ahead of the sync block, and one for the
  // ten deadlines that passed during it.
  EXPECT_EQ(runs, 2);

  // Ten deadlines pass while the handler runs: one more run follows it.
  Gate entered, proceed;
  // The new handler stops halfway so that deadlines can pass while it runs. Its follow-up run goes
  // through the same two gates, so proceed, opened once, has to let that one through too.
  dispatch_source_set_event_handler(timer, [&] {
    ++runs;
    entered.open();
    proceed.wait();
  });
  auto other = dispatch_queue_create("test.other", DISPATCH_QUEUE_SERIAL);
  // The ticker is joined before proceed opens, so this relies on advance, called from a block on
  // another queue, returning while the handler is still held.
  std::thread ticker([&] { dispatch_sync(other, [&] { advance(kInterval); }); });
  ASSERT_TRUE(entered.wait());
  ticker.join();
  dispatch_sync(other, [&] { advance(10 * kInterval); });
  proceed.open();
  // One flush may land behind the running handler but ahead of the follow-up run, if that is
  // queued only when the handler ends. The second flush then waits for it.
  flushQueue();
  flushQueue();
  // The two runs from before, the one held at the gate, and one for all ten deadlines missed
  // meanwhile.
  EXPECT_EQ(runs, 4);
  dispatch_source_cancel(timer);
}

TEST_F(DispatchTimer, HandlerCanBeReplacedWhileItRuns) {
  std::vector<std::string> ran;  // touched only on the queue
  auto timer = makeTimer(nullptr);
  auto captured = std::make_shared<std::string>("first");
  // Replaces itself, then still uses what it captured.
  dispatch_source_set_event_handler(timer, [&ran, &timer, captured] {
    // The source may not destroy the running handler when it takes the new one, because the next
    // line still reads a capture of the old one.
    dispatch_source_set_event_handler(timer, [&ran] { ran.push_back("second"); });
    ran.push_back(*captured);
  });
  // Leaves the handler's copy as the only owner of the string, so destroying the handler too early
  // would destroy the string as well.
  captured.reset();
  dispatch_resume(timer);
  flushQueue();
  advance(kInterval);
  flushQueue();

  // Replaced from another thread while it runs.
  Gate entered, proceed;
  dispatch_source_set_event_handler(timer, [&] {
    entered.open();
    proceed.wait();
    ran.push_back("third");
  });
  // Unlike the ticker in the coalescing test, this one is joined after proceed opens, so it makes
  // no difference whether advance waits for the handler.
  std::thread ticker([] { advance(kInterval); });
  ASSERT_TRUE(entered.wait());
  // The blocked run must still finish as "third". The replacement takes effect from the next event
  // on.
  dispatch_source_set_event_handler(timer, [&ran] { ran.push_back("fourth"); });
  proceed.open();
  ticker.join();
  advance(kInterval);
  flushQueue();

  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third", "fourth"}));
  dispatch_source_cancel(timer);
}

TEST_F(DispatchTimer, NoHandlerStartsAfterCancelNotEvenAQueuedOne) {
  int runs = 0;
  auto timer = makeTimer([&] { ++runs; });
  // The first event is queued behind this block and cancelled before it starts.
  dispatch_sync(queue, [&] {
    // The queue is held by this block, so the event of the resume cannot start before the cancel
    // on the next line.
    dispatch_resume(timer);
    dispatch_source_cancel(timer);
  });
  advance(10 * kInterval);
  flushQueue();
  EXPECT_EQ(runs, 0);
  EXPECT_NE(dispatch_source_testcancel(timer), 0);

  // Cancelled from its own handler.
  int selfCancelled = 0;
  auto once = makeTimer(nullptr);
  // The handler needs the timer's handle to cancel it, so the timer is created first and captured
  // by reference.
  dispatch_source_set_event_handler(once, [&] {
    ++selfCancelled;
    dispatch_source_cancel(once);
  });
  dispatch_resume(once);
  // Ten more deadlines pass, yet the count stays at one because the first run cancelled the timer.
  advance(10 * kInterval);
  flushQueue();
  EXPECT_EQ(selfCancelled, 1);

  // Its last handle dropped.
  int dropped = 0;
  auto unkept = makeTimer([&] { ++dropped; });
  dispatch_resume(unkept);
  // Lets the first event through before the handle goes, so the final count of 1 shows a timer
  // that worked and then stopped, not one that did nothing.
  flushQueue();
  unkept.reset();
  advance(10 * kInterval);
  flushQueue();
  EXPECT_EQ(dropped, 1);
}

TEST_F(DispatchTimer, SuspendHoldsEventsAndResumeDeliversOneForAllMissed) {
  int runs = 0;
  auto timer = makeTimer([&] { ++runs; });
  dispatch_resume(timer);
  flushQueue();
  EXPECT_EQ(runs, 1);

  dispatch_suspend(timer);
  // Suspensions add up: after two of them the first resume delivers nothing, and only the second
  // lets the event for the five missed deadlines through.
  dispatch_suspend(timer);
  advance(5 * kInterval);
  dispatch_resume(timer);
  flushQueue();
  EXPECT_EQ(runs, 1);  // still suspended once

  dispatch_resume(timer);
  flushQueue();
  EXPECT_EQ(runs, 2);
  // The catch-up event does not use up the next regular deadline, so one interval brings exactly
  // one more run.
  advance(kInterval);
  flushQueue();
  EXPECT_EQ(runs, 3);
  dispatch_source_cancel(timer);
}

TEST_F(DispatchTimer, MisuseAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto timer = makeTimer([] {});
  dispatch_resume(timer);
  // The timer was resumed once above, so this resume has no suspension left to undo.
  EXPECT_DEATH(dispatch_resume(timer), "not suspended");
  EXPECT_DEATH(dispatch_source_create(nullptr, 0, 0, queue), "only timer sources");
  dispatch_source_cancel(timer);
}

// Runs on the real clock. Handlers take 2 ms and deadlines come every 1 ms, so new events fall due
// during a run and an overlap would have every chance to show.
TEST(DispatchTimerRealTime, FiresAtResumeThenRepeatedlyWithoutOverlap) {
  auto queue = dispatch_queue_create("test.realtime", DISPATCH_QUEUE_SERIAL);
  std::atomic<int> runs{0}, inside{0};
  std::atomic<bool> overlapped{false};
  auto timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, queue);
  dispatch_source_set_timer(timer, DISPATCH_TIME_NOW, NSEC_PER_MSEC, 0);
  dispatch_source_set_event_handler(timer, [&] {
    // fetch_add returns the value from before, so anything but 0 means another run has not left
    // yet.
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // longer than the interval
    inside.fetch_sub(1);
    ++runs;
  });
  dispatch_resume(timer);
  EXPECT_TRUE(waitUntil([&] { return runs.load() >= 10; }));
  dispatch_source_cancel(timer);
  // Waits for a run that had already started at the cancel, so the count taken next is final.
  flush(queue);
  const int atCancel = runs.load();
  EXPECT_TRUE(testwaits::holdsFor("no run after the cancel", [&] { return runs.load() == atCancel; }));
  flush(queue);
  EXPECT_EQ(runs.load(), atCancel);
  EXPECT_FALSE(overlapped);

  // A start of now does not wait for the first interval.
  std::atomic<bool> first{false};
  auto hourly = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, queue);
  // Had the first event waited for an interval, it would come an hour from now, far beyond the
  // wait below.
  dispatch_source_set_timer(hourly, DISPATCH_TIME_NOW, 3600 * NSEC_PER_SEC, kLeeway);
  dispatch_source_set_event_handler(hourly, [&] { first = true; });
  dispatch_resume(hourly);
  EXPECT_TRUE(waitUntil([&] { return first.load(); }));
  dispatch_source_cancel(hourly);
}
