// The simple queue: bounded FIFO of pointers that retains nothing, refuses
// bad input and a full queue without change, and is safe across threads.
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "MediaTestSupport.h"

namespace media_test {
namespace {

using SimpleQueueTest = MediaTest;

// Tests the queue first from one thread and then from six at once. The helper makes a queue and
// hands back an owning reference, and the tests push addresses of local variables, since the queue
// only passes pointers along. Single-threaded tests fix the order, the limits and the error codes.
// The last test lets producers and dequeuers compete for four slots and inspects the results after
// all threads have been joined.
CFReference<CMSimpleQueueRef> makeQueue(int32_t capacity) {
  CFReference<CMSimpleQueueRef> queue;
  EXPECT_EQ(CMSimpleQueueCreate(kCFAllocatorDefault, capacity, queue.out()), noErr);
  return queue;
}

TEST_F(SimpleQueueTest, CapacityMustBeAtLeastOne) {
  for (int32_t capacity : {0, -1}) {
    CFReference<CMSimpleQueueRef> queue;
    EXPECT_EQ(CMSimpleQueueCreate(kCFAllocatorDefault, capacity, queue.out()), kCMSimpleQueueError_ParameterOutOfRange);
    EXPECT_FALSE(queue);
  }
  // A missing out pointer has its own error code, distinct from that for a capacity out of range.
  EXPECT_EQ(CMSimpleQueueCreate(kCFAllocatorDefault, 1, nullptr), kCMSimpleQueueError_RequiredParameterMissing);
  auto one = makeQueue(1);
  EXPECT_EQ(CMSimpleQueueGetCapacity(one.get()), 1);
  EXPECT_EQ(CMSimpleQueueGetCount(one.get()), 0);
}

TEST_F(SimpleQueueTest, FirstInFirstOutAndAFullQueueChangesNothing) {
  auto queue = makeQueue(2);
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(CMSimpleQueueDequeue(queue.get()), nullptr);
  EXPECT_EQ(CMSimpleQueueGetHead(queue.get()), nullptr);
  ASSERT_EQ(CMSimpleQueueEnqueue(queue.get(), &a), noErr);
  ASSERT_EQ(CMSimpleQueueEnqueue(queue.get(), &b), noErr);
  // The refused element must leave no trace: the count stays 2, and the head is still the address
  // of a.
  EXPECT_EQ(CMSimpleQueueEnqueue(queue.get(), &c), kCMSimpleQueueError_QueueIsFull);
  EXPECT_EQ(CMSimpleQueueGetCount(queue.get()), 2);
  EXPECT_EQ(CMSimpleQueueGetHead(queue.get()), &a);
  EXPECT_EQ(CMSimpleQueueDequeue(queue.get()), &a);
  // The dequeue made one slot free. The order that follows, b and then c, shows that the newcomer
  // lines up behind the element that was already waiting.
  ASSERT_EQ(CMSimpleQueueEnqueue(queue.get(), &c), noErr);  // wraps around
  EXPECT_EQ(CMSimpleQueueDequeue(queue.get()), &b);
  EXPECT_EQ(CMSimpleQueueDequeue(queue.get()), &c);
  EXPECT_EQ(CMSimpleQueueDequeue(queue.get()), nullptr);

  // Reset is tried on a queue that holds an element, since on an empty one the checks below would
  // pass whatever it did.
  ASSERT_EQ(CMSimpleQueueEnqueue(queue.get(), &a), noErr);
  EXPECT_EQ(CMSimpleQueueReset(queue.get()), noErr);
  EXPECT_EQ(CMSimpleQueueGetCount(queue.get()), 0);
  EXPECT_EQ(CMSimpleQueueDequeue(queue.get()), nullptr);
}

TEST_F(SimpleQueueTest, RefusesMissingParameters) {
  auto queue = makeQueue(1);
  int element = 0;
  // A null element has to be refused, because dequeue returns null to say that the queue is empty
  // and the two could not be told apart.
  EXPECT_EQ(CMSimpleQueueEnqueue(queue.get(), nullptr), kCMSimpleQueueError_RequiredParameterMissing);
  EXPECT_EQ(CMSimpleQueueEnqueue(nullptr, &element), kCMSimpleQueueError_RequiredParameterMissing);
  EXPECT_EQ(CMSimpleQueueReset(nullptr), kCMSimpleQueueError_RequiredParameterMissing);
  EXPECT_EQ(CMSimpleQueueGetCount(queue.get()), 0);
  EXPECT_EQ(CMSimpleQueueGetCount(nullptr), 0);
  EXPECT_EQ(CMSimpleQueueDequeue(nullptr), nullptr);
}

// Whoever enqueues an object must keep it alive until it has been dequeued, and a dequeued pointer
// carries no reference for the receiver to release.
TEST_F(SimpleQueueTest, HoldsPointersWithoutRetainingThem) {
  auto queue = makeQueue(1);
  auto text = string("sample");
  ASSERT_EQ(CMSimpleQueueEnqueue(queue.get(), text.get()), noErr);
  EXPECT_EQ(CFGetRetainCount(text.get()), 1);
  EXPECT_EQ(CMSimpleQueueDequeue(queue.get()), text.get());
  EXPECT_EQ(CFGetRetainCount(text.get()), 1);
  // Releasing a queue that still holds an element leaves the element alone.
  ASSERT_EQ(CMSimpleQueueEnqueue(queue.get(), text.get()), noErr);
  // The count stays 1 after the queue goes away. If the queue released its leftovers, the string
  // would be destroyed while text still refers to it.
  queue.reset();
  EXPECT_EQ(CFGetRetainCount(text.get()), 1);
}

TEST_F(SimpleQueueTest, EveryElementIsDequeuedExactlyOnceAcrossProducersAndDequeuers) {
  auto queue = makeQueue(4);
  constexpr int kProducers = 3;
  constexpr int kPerProducer = 2000;
  // Holds 3 * 2000 = 6000 elements, sized once and never resized, so their addresses stay valid
  // while threads pass them around. The addresses identify the elements; the values are not used.
  std::vector<int> elements(kProducers * kPerProducer);
  std::atomic<int> taken{0};
  std::vector<std::vector<const void*>> seen(3);
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    // The index p is captured by value because the loop variable changes while the thread runs.
    // Everything else is shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        while (CMSimpleQueueEnqueue(queue.get(), &elements[p * kPerProducer + i]) == kCMSimpleQueueError_QueueIsFull) {
          std::this_thread::yield();
        }
      }
    });
  }
  for (auto& mine : seen) {
    // Each dequeuer gets a pointer to its own vector, so push_back needs no lock.
    threads.emplace_back([&, into = &mine] {
      // An empty queue does not mean the work is done, as producers may just be behind. The shared
      // count ends the loop once 6000 elements have been taken by the three dequeuers together.
      while (taken.load() < static_cast<int>(elements.size())) {
        if (const void* element = CMSimpleQueueDequeue(queue.get())) {
          into->push_back(element);
          taken.fetch_add(1);
        } else {
          std::this_thread::yield();
        }
        // Other threads are changing the queue at this moment, so only the upper bound can be
        // checked, not an exact count.
        EXPECT_LE(CMSimpleQueueGetCount(queue.get()), 4);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  std::set<const void*> all;
  for (const auto& mine : seen) {
    all.insert(mine.begin(), mine.end());
    // Each dequeuer sees a producer's elements in the order they were enqueued.
    std::vector<const int*> last(kProducers, nullptr);
    for (const void* element : mine) {
      const auto* value = static_cast<const int*>(element);
      // The position in the array gives the producer: index 4100 / 2000 is 2. Within one producer
      // a higher address means it was enqueued later.
      const auto producer = static_cast<size_t>((value - elements.data()) / kPerProducer);
      EXPECT_TRUE(last[producer] == nullptr || last[producer] < value);
      last[producer] = value;
    }
  }
  // Duplicates collapse in a set, so reaching 6000 distinct addresses means that no element was
  // lost.
  EXPECT_EQ(all.size(), elements.size());
  EXPECT_EQ(CMSimpleQueueGetCount(queue.get()), 0);
}

}  // namespace
}  // namespace media_test
