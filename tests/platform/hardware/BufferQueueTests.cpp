// CMIOStreamCopyBufferQueue and the queue-altered callback's registration;
// stream start and stop.
#include <atomic>
#include <thread>

#include "HardwareTestSupport.h"

namespace hardware_test {
namespace {

using BufferQueueTest = HardwareTest;

// Follows a stream's queue from the copy call to the callback that reports a taken sample, then
// checks device start and stop. A test copies the queue, registering a callback and its `refCon`
// in the same call, starts the stream and enqueues samples, which the simulated consumer dequeues
// before it runs the callback. `Calls` serves as that `refCon`: the callbacks write to it,
// possibly on another thread, while the test reads it. Each successful copy adds a queue reference
// that the test must release.
struct Calls {
  std::atomic<int> count{0};
  std::atomic<void*> lastToken{nullptr};
  std::atomic<CMIOStreamID> lastStream{0};
  std::atomic<std::thread::id> thread{};
  // -1 is no possible queue count, so it tells "never called" apart from an empty queue.
  std::atomic<int32_t> queueCountSeen{-1};
  // A plain pointer is enough: the copy call fills it before the stream starts, and the callback
  // only reads it.
  CMSimpleQueueRef queue = nullptr;
};

void recordCall(CMIOStreamID stream, void* token, void* refCon) {
  auto* calls = static_cast<Calls*>(refCon);
  calls->lastStream = stream;
  calls->lastToken = token;
  calls->thread = std::this_thread::get_id();
  // Read during the callback to show the order of events: 0 means the sample had already left the
  // queue.
  calls->queueCountSeen = CMSimpleQueueGetCount(calls->queue);
  // Raised last, so a thread that sees the new count also sees the fields stored above it.
  ++calls->count;
}

// Counts and nothing else. Having a second function lets a test tell which registration was
// called.
void otherCall(CMIOStreamID, void*, void* refCon) { ++static_cast<Calls*>(refCon)->count; }

TEST_F(BufferQueueTest, EachCopyIsANewReferenceToTheStreamsOneQueue) {
  const auto [device, stream] = addCamera();
  CMSimpleQueueRef first = nullptr;
  CMSimpleQueueRef second = nullptr;
  ASSERT_EQ(CMIOStreamCopyBufferQueue(stream, nullptr, nullptr, &first), 0);
  ASSERT_EQ(CMIOStreamCopyBufferQueue(stream, nullptr, nullptr, &second), 0);
  EXPECT_EQ(first, second);
  EXPECT_EQ(CFGetRetainCount(first), 3);  // the stream's own and the two copies
  // `addCamera` was given no options, so this is the default capacity: one sample, and a second
  // enqueue fails until the first is taken.
  EXPECT_EQ(CMSimpleQueueGetCapacity(first), 1);
  CFRelease(first);
  CFRelease(second);
  // The queue outlives the stream for a client that still holds it.
  ASSERT_EQ(CMIOStreamCopyBufferQueue(stream, nullptr, nullptr, &first), 0);
  ASSERT_TRUE(hw::removeStream(stream));
  EXPECT_EQ(CMSimpleQueueGetCount(first), 0);
  CFRelease(first);
}

TEST_F(BufferQueueTest, FailuresWriteNothingToTheOutSlot) {
  const auto [device, stream] = addCamera();
  static int marker = 0;
  // A marker address that is compared but never dereferenced. Starting from null would not show
  // whether a failing call had written null to the slot.
  auto* const untouched = reinterpret_cast<CMSimpleQueueRef>(&marker);
  CMSimpleQueueRef queue = untouched;
  EXPECT_EQ(CMIOStreamCopyBufferQueue(9999, nullptr, nullptr, &queue), kCMIOHardwareBadStreamError);
  EXPECT_EQ(queue, untouched);
  // The fault covers one call. `recordCall` is passed with a null `refCon` here, which it would
  // dereference, so the test depends on a failed copy registering nothing.
  standin::failCall("CMIOStreamCopyBufferQueue", -7, 1);
  EXPECT_EQ(CMIOStreamCopyBufferQueue(stream, recordCall, nullptr, &queue), -7);
  EXPECT_EQ(queue, untouched);
  EXPECT_FALSE(hw::callbackRegistered(stream));
  // Here the call reports success yet hands out a null queue, so a zero status alone does not
  // prove there is a queue. No callback is registered in this case either.
  standin::produceNothing("CMIOStreamCopyBufferQueue", 1);
  EXPECT_EQ(CMIOStreamCopyBufferQueue(stream, recordCall, nullptr, &queue), 0);
  EXPECT_EQ(queue, nullptr);
  EXPECT_FALSE(hw::callbackRegistered(stream));
}

TEST_F(BufferQueueTest, CallbackRunsOnAPlatformThreadAfterTheDequeueWithTheSampleAsToken) {
  const auto [device, stream] = addCamera();
  Calls calls;
  ASSERT_EQ(CMIOStreamCopyBufferQueue(stream, recordCall, &calls, &calls.queue), 0);
  ASSERT_EQ(CMIODeviceStartStream(device, stream), 0);
  CMSampleBufferRef sample = makeSample();
  ASSERT_EQ(CMSimpleQueueEnqueue(calls.queue, sample), 0);
  // The checks below do not wait again, so they rely on the callback having finished by the time
  // the sample counts as taken.
  ASSERT_TRUE(hw::waitForTaken(stream, 1, std::chrono::seconds(10)));
  EXPECT_EQ(calls.count, 1);
  // Only the address is compared. The consumer has given up the sample by now, so the pointer must
  // not be dereferenced.
  EXPECT_EQ(calls.lastToken, sample);
  EXPECT_EQ(calls.lastStream, stream);
  EXPECT_NE(calls.thread.load(), std::this_thread::get_id());
  EXPECT_EQ(calls.queueCountSeen, 0);
  // The consumer owns and released the taken sample.
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::SampleBuffer), 0);
  // The bridge's own dequeues are not reported.
  hw::setConsumerMode(stream, hw::ConsumerMode::Stalled);
  // With the consumer stalled, only the test can take this sample. The dequeue hands the reference
  // back, hence the release.
  CMSampleBufferRef mine = makeSample();
  ASSERT_EQ(CMSimpleQueueEnqueue(calls.queue, mine), 0);
  EXPECT_EQ(CMSimpleQueueDequeue(calls.queue), mine);
  CFRelease(mine);
  EXPECT_EQ(calls.count, 1);
  ASSERT_EQ(CMIODeviceStopStream(device, stream), 0);
  CFRelease(calls.queue);
}

TEST_F(BufferQueueTest, ReRegisteringReplacesAndANullCallbackDetaches) {
  const auto [device, stream] = addCamera();
  // On demand the consumer takes only inside `takeOne`, so each callback falls at a known point
  // and the counts need no waiting.
  hw::setConsumerMode(stream, hw::ConsumerMode::OnDemand);
  Calls first;
  Calls second;
  ASSERT_EQ(CMIOStreamCopyBufferQueue(stream, recordCall, &first, &first.queue), 0);
  ASSERT_EQ(CMIOStreamCopyBufferQueue(stream, otherCall, &second, &second.queue), 0);
  ASSERT_EQ(CMIODeviceStartStream(device, stream), 0);
  ASSERT_EQ(CMSimpleQueueEnqueue(first.queue, makeSample()), 0);
  ASSERT_TRUE(hw::takeOne(stream));
  // A stream has one registration. The second copy replaced both the function and its `refCon`, so
  // `first` hears nothing.
  EXPECT_EQ(first.count, 0);
  EXPECT_EQ(second.count, 1);
  CMSimpleQueueRef detached = nullptr;
  // Detaching uses the same copy call, so it also yields a queue reference that must be released.
  ASSERT_EQ(CMIOStreamCopyBufferQueue(stream, nullptr, nullptr, &detached), 0);
  EXPECT_FALSE(hw::callbackRegistered(stream));
  ASSERT_EQ(CMSimpleQueueEnqueue(first.queue, makeSample()), 0);
  ASSERT_TRUE(hw::takeOne(stream));
  EXPECT_EQ(second.count, 1);
  for (CMSimpleQueueRef queue : {first.queue, second.queue, detached}) {
    CFRelease(queue);
  }
}

// While the consumer takes at full speed, a detach that returns leaves no
// callback running and none to come.
TEST_F(BufferQueueTest, NoCallbackRunsAfterTheDetachReturns) {
  const auto [device, stream] = addCamera();
  Calls calls;
  ASSERT_EQ(CMIOStreamCopyBufferQueue(stream, recordCall, &calls, &calls.queue), 0);
  ASSERT_EQ(CMIODeviceStartStream(device, stream), 0);
  std::atomic<bool> feeding{true};
  std::thread feeder([&] {
    while (feeding) {
      CMSampleBufferRef sample = makeSample();
      // The queue holds one sample, so enqueueing often fails while the consumer is busy. On
      // success the reference goes to the queue; on failure it stays with the feeder, which must
      // release it.
      if (CMSimpleQueueEnqueue(calls.queue, sample) != 0) {
        CFRelease(sample);
      }
    }
  });
  // Twenty takes show that consumer and callback are in full swing before the detach.
  ASSERT_TRUE(hw::waitForTaken(stream, 20, std::chrono::seconds(10)));
  CMSimpleQueueRef detached = nullptr;
  ASSERT_EQ(CMIOStreamCopyBufferQueue(stream, nullptr, nullptr, &detached), 0);
  const int afterDetach = calls.count;
  // The target is relative because taking goes on all the time. Twenty further takes give a late
  // callback the chance to show itself.
  ASSERT_TRUE(hw::waitForTaken(stream, hw::takenCount(stream) + 20, std::chrono::seconds(10)));
  EXPECT_EQ(calls.count, afterDetach);
  feeding = false;
  // The feeder has to end before the drain below; otherwise it could enqueue another sample
  // afterwards and the leak check would fail.
  feeder.join();
  ASSERT_EQ(CMIODeviceStopStream(device, stream), 0);
  while (const void* left = CMSimpleQueueDequeue(calls.queue)) {
    CFRelease(left);
  }
  CFRelease(detached);
  CFRelease(calls.queue);
}

TEST_F(BufferQueueTest, StartAndStopAnswerForTheDevicesOwnStreamsAndTakeFaults) {
  const auto [device, stream] = addCamera();
  const CMIOObjectID other = hw::addDevice("OTHER", "Other");
  // The stream exists but belongs to another device, which is reported as a bad device. A bad
  // stream is reported only for the right device with an unknown stream.
  EXPECT_EQ(CMIODeviceStartStream(other, stream), kCMIOHardwareBadDeviceError);
  EXPECT_EQ(CMIODeviceStartStream(device, 9999), kCMIOHardwareBadStreamError);
  standin::failCall("CMIODeviceStartStream", -3, 1);
  EXPECT_EQ(CMIODeviceStartStream(device, stream), -3);
  EXPECT_FALSE(hw::streamStarted(stream));
  EXPECT_EQ(CMIODeviceStartStream(device, stream), 0);
  EXPECT_TRUE(hw::streamStarted(stream));
  // A failed stop leaves the stream started, just as the failed start above left it stopped, so
  // the caller can simply try again.
  standin::failCall("CMIODeviceStopStream", -4, 1);
  EXPECT_EQ(CMIODeviceStopStream(device, stream), -4);
  EXPECT_TRUE(hw::streamStarted(stream));
  EXPECT_EQ(CMIODeviceStopStream(device, stream), 0);
  EXPECT_FALSE(hw::streamStarted(stream));
}

}  // namespace
}  // namespace hardware_test
