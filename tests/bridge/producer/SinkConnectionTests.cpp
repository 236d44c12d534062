// The sink connection's pieces that JavaScript cannot reach directly: the
// altered callback's tokens, the drain of a queue that holds others'
// elements, the diagnostics text, closing what was never open.
#include <StandIn/Faults.h>
#include <StandIn/LiveObjects.h>
#include <StandIn/SimulatedSystem.h>
#include <gtest/gtest.h>

#include <mutex>

#include "producer/SinkConnection.h"

namespace kestro::bridge {
namespace {

// The tokens are addresses of plain ints, so the callback may compare them but must not use them
// as samples. A null or foreign token leaves the mark, its own token clears it, and a repeated
// call finds nothing left to clear.
TEST(SinkQueueAlteredTest, ClearsTheInFlightMarkOnlyForItsOwnToken) {
  int sample = 0;
  int other = 0;
  auto* mine = reinterpret_cast<CMSampleBufferRef>(&sample);
  gInFlightSample.store(mine);
  SinkQueueAltered(1, nullptr, nullptr);
  EXPECT_EQ(gInFlightSample.load(), mine);
  SinkQueueAltered(1, &other, nullptr);
  EXPECT_EQ(gInFlightSample.load(), mine);
  SinkQueueAltered(1, &sample, nullptr);
  EXPECT_EQ(gInFlightSample.load(), nullptr);
  SinkQueueAltered(1, &sample, nullptr);
  EXPECT_EQ(gInFlightSample.load(), nullptr);
}

TEST(DrainSinkQueueTest, TakesEverythingOutAndReleasesOnlyTheSampleInFlight) {
  // Three elements: two of other owners around the bridge's sample in flight.
  auto number = [](int32_t value) { return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value); };
  const int64_t numbersBefore = standin::liveObjects(standin::ObjectKind::Number);
  CFReference<CFNumberRef> before(number(1));
  CFReference<CFNumberRef> after(number(3));
  CFNumberRef inFlight = number(2);  // its one reference goes to the queue
  std::lock_guard<std::mutex> guard(gWriterMutex);
  ASSERT_EQ(CMSimpleQueueCreate(kCFAllocatorDefault, 3, gSinkQueue.out()), noErr);
  for (const void* element : {static_cast<const void*>(before.get()), static_cast<const void*>(inFlight),
                              static_cast<const void*>(after.get())}) {
    ASSERT_EQ(CMSimpleQueueEnqueue(gSinkQueue.get(), element), noErr);
  }
  gInFlightSample.store(static_cast<CMSampleBufferRef>(const_cast<void*>(static_cast<const void*>(inFlight))));

  DrainSinkQueueLocked();
  EXPECT_EQ(CMSimpleQueueGetCount(gSinkQueue.get()), 0);
  EXPECT_EQ(gInFlightSample.load(), nullptr);
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::Number), numbersBefore + 2) << "only the sample in flight goes";
  EXPECT_EQ(CFGetRetainCount(before.get()), 1);
  EXPECT_EQ(CFGetRetainCount(after.get()), 1);
  gSinkQueue.reset();
}

TEST(SinkDiagnosticsTest, NamesTheIdentifiersAndTheQueueFill) {
  EXPECT_EQ(SinkDiagnosticsText(0, 0, std::nullopt), " device=0 stream=0 queue=null");
  // Identifiers print as unsigned, so the largest one does not turn into -1, while the queue's
  // numbers keep their sign.
  EXPECT_EQ(SinkDiagnosticsText(4294967295u, 17, QueueFill{1, 1}), " device=4294967295 stream=17 count=1 capacity=1");
  EXPECT_EQ(SinkDiagnosticsText(3, 5, QueueFill{0, -1}), " device=3 stream=5 count=0 capacity=-1");
}

// The connection is global to the process, so this relies on earlier tests having closed theirs.
// The call counts are reset first so that only calls made by this close are seen, and the lock is
// held to the end because the diagnostics and the flags are read under it.
TEST(CloseSinkTest, ClosingWhatWasNeverOpenedMakesNoPlatformCall) {
  standin::hardware::reset();
  standin::resetCallCounts();
  std::lock_guard<std::mutex> guard(gWriterMutex);
  CloseSinkLocked();
  EXPECT_EQ(SinkDiagnosticsLocked(), " device=0 stream=0 queue=null");
  for (const char* call : {"CMIODeviceStopStream", "CMIOStreamCopyBufferQueue", "CMSimpleQueueDequeue"}) {
    EXPECT_EQ(standin::callCount(call), 0) << call;
  }
  EXPECT_FALSE(gPrepared);
  EXPECT_FALSE(gStarted);
}

}  // namespace
}  // namespace kestro::bridge
