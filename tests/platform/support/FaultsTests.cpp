// Faults: any status-returning entry point fails on request with nothing
// produced, create calls can succeed with nothing, calls stall until released,
// and calls are counted.
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "MediaTestSupport.h"

namespace media_test {
namespace {

using FaultsTest = MediaTest;

// Differs from noErr and kCVReturnSuccess, which are both 0, so an injected failure cannot be
// mistaken for success.
constexpr int32_t kInjected = -4242;

struct Entry {
  // Serves both as the key under which the fault is set and as the trace label, so it must match
  // the name the entry point counts and looks up.
  const char* name;
  // Makes the call with a fresh out slot; returns the status and whether something came out.
  std::function<std::pair<int32_t, bool>()> call;
};

// Parts the calls need, made before any fault is set.
struct Fixture {
  // Members are initialized in the order they are declared: pool and buffer read frame, and
  // description reads buffer. Moving one above what it reads would use a member that is not yet
  // constructed.
  FrameAttributes frame;
  // The create call hands its result over through an out slot, so a lambda run on the spot turns
  // it into a member initializer. It uses EXPECT because ASSERT returns void and would not compile
  // in a lambda that returns a value.
  CFReference<CVPixelBufferPoolRef> pool = [this] {
    CFReference<CVPixelBufferPoolRef> made;
    EXPECT_EQ(CVPixelBufferPoolCreate(kCFAllocatorDefault, nullptr, frame.all.get(), made.out()), kCVReturnSuccess);
    return made;
  }();
  CFReference<CVPixelBufferRef> buffer = makeBuffer(1280, 720, frame.all.get());
  CFReference<CMVideoFormatDescriptionRef> description = [this] {
    CFReference<CMVideoFormatDescriptionRef> made;
    EXPECT_EQ(CMVideoFormatDescriptionCreateForImageBuffer(kCFAllocatorDefault, buffer.get(), made.out()), noErr);
    return made;
  }();
  // Room for one element is enough, because the enqueue action takes its element out again before
  // it returns.
  CFReference<CMSimpleQueueRef> queue = [] {
    CFReference<CMSimpleQueueRef> made;
    EXPECT_EQ(CMSimpleQueueCreate(kCFAllocatorDefault, 1, made.out()), noErr);
    return made;
  }();
  // Duration 1/30 s, presentation time 0, and no decode time, which the invalid time expresses.
  CMSampleTimingInfo timing{CMTimeMake(1, 30), CMTimeMake(0, 30), kCMTimeInvalid};
  // The queue carries plain pointers, so the address of this member is the payload. It is never
  // null, which lets a null from dequeue mean that nothing was queued.
  int element = 0;

  // Runs one create call on an empty slot and reports the status beside whether the slot was
  // filled. The two are kept apart because a call can return 0 and still produce nothing. The made
  // object is let go when out leaves scope, and the live object check relies on that.
  template <typename Ref, typename Call>
  static std::pair<int32_t, bool> made(Call call) {
    CFReference<Ref> out;
    const int32_t status = call(out.out());
    return {status, static_cast<bool>(out)};
  }

  // Most of the lambdas capture this, so the entries must not outlive the fixture they came from.
  std::vector<Entry> creates() {
    return {
        {"CVPixelBufferCreate",
         [this] {
           return made<CVPixelBufferRef>([&](CVPixelBufferRef* out) {
             return CVPixelBufferCreate(kCFAllocatorDefault, 1280, 720, kCVPixelFormatType_32BGRA, frame.all.get(),
                                        out);
           });
         }},
        {"CVPixelBufferPoolCreate",
         [this] {
           return made<CVPixelBufferPoolRef>([&](CVPixelBufferPoolRef* out) {
             return CVPixelBufferPoolCreate(kCFAllocatorDefault, nullptr, frame.all.get(), out);
           });
         }},
        {"CVPixelBufferPoolCreatePixelBuffer",
         [this] {
           return made<CVPixelBufferRef>([&](CVPixelBufferRef* out) {
             return CVPixelBufferPoolCreatePixelBuffer(kCFAllocatorDefault, pool.get(), out);
           });
         }},
        {"CMVideoFormatDescriptionCreate",
         [] {
           return made<CMVideoFormatDescriptionRef>([](CMVideoFormatDescriptionRef* out) {
             return CMVideoFormatDescriptionCreate(kCFAllocatorDefault, kCVPixelFormatType_32BGRA, 1280, 720, nullptr,
                                                   out);
           });
         }},
        {"CMVideoFormatDescriptionCreateForImageBuffer",
         [this] {
           return made<CMVideoFormatDescriptionRef>([&](CMVideoFormatDescriptionRef* out) {
             return CMVideoFormatDescriptionCreateForImageBuffer(kCFAllocatorDefault, buffer.get(), out);
           });
         }},
        {"CMSampleBufferCreateReadyWithImageBuffer",
         [this] {
           return made<CMSampleBufferRef>([&](CMSampleBufferRef* out) {
             return CMSampleBufferCreateReadyWithImageBuffer(kCFAllocatorDefault, buffer.get(), description.get(),
                                                             &timing, out);
           });
         }},
        {"CMSimpleQueueCreate",
         [] {
           return made<CMSimpleQueueRef>(
               [](CMSimpleQueueRef* out) { return CMSimpleQueueCreate(kCFAllocatorDefault, 1, out); });
         }},
    };
  }

  // Status-returning calls that make nothing; "came out" means the call took effect.
  std::vector<Entry> actions() {
    return {
        {"CVPixelBufferLockBaseAddress",
         [this] {
           const CVReturn status = CVPixelBufferLockBaseAddress(buffer.get(), 0);
           // The base address is non-null only while the lock is held, so it tells whether the
           // lock took effect whatever the status says.
           const bool locked = CVPixelBufferGetBaseAddress(buffer.get()) != nullptr;
           // Unlocks only what was locked, so each call starts from an unlocked buffer and an
           // injected failure causes no stray unlock.
           if (locked) {
             CVPixelBufferUnlockBaseAddress(buffer.get(), 0);
           }
           return std::pair<int32_t, bool>(status, locked);
         }},
        {"CMSimpleQueueEnqueue",
         [this] {
           const OSStatus status = CMSimpleQueueEnqueue(queue.get(), &element);
           // Dequeues whatever the status was. This shows whether the element went in, and it also
           // empties the one-place queue so that the next call has room.
           const bool queued = CMSimpleQueueDequeue(queue.get()) != nullptr;
           return std::pair<int32_t, bool>(status, queued);
         }},
    };
  }
};

TEST_F(FaultsTest, EveryCreateFailsWithTheInjectedStatusAndProducesNothing) {
  Fixture fixture;
  standin::resetCallCounts();  // making the fixture called some of them
  // Taken after the fixture is built, since its own objects stay alive through the test and must
  // be part of the baseline.
  const int64_t live = standin::liveObjects();
  for (const Entry& entry : fixture.creates()) {
    SCOPED_TRACE(entry.name);
    // Each entry makes four calls: the injected status with no object, a normal success, status 0
    // with no object, and a normal success again.
    standin::failCall(entry.name, kInjected, 1);
    EXPECT_EQ(entry.call(), std::make_pair(kInjected, false));
    EXPECT_EQ(entry.call(), std::make_pair(0, true));  // the one use is spent

    // The harder case for a caller: the status reports success while the out slot stays empty, so
    // checking the status alone is not enough.
    standin::produceNothing(entry.name, 1);
    EXPECT_EQ(entry.call(), std::make_pair(0, false));
    EXPECT_EQ(entry.call(), std::make_pair(0, true));
    // Calls that failed or produced nothing are counted like the others, two per kind of fault.
    EXPECT_EQ(standin::callCount(entry.name), 4);
  }
  // Each entry really made two objects. All must be gone again, and neither kind of fault may
  // leave one behind.
  EXPECT_EQ(standin::liveObjects(), live);
}

TEST_F(FaultsTest, StatusCallsFailWithoutEffect) {
  Fixture fixture;
  for (const Entry& entry : fixture.actions()) {
    SCOPED_TRACE(entry.name);
    // Without a use count the fault stays armed, unlike the single use in the create test, until
    // it is cleared by name.
    standin::failCall(entry.name, kInjected);
    EXPECT_EQ(entry.call(), std::make_pair(kInjected, false));
    EXPECT_EQ(entry.call(), std::make_pair(kInjected, false));  // every call until cleared
    standin::clearFault(entry.name);
    EXPECT_EQ(entry.call(), std::make_pair(0, true));
  }
  standin::failCall("CMSimpleQueueReset", kInjected, 1);
  EXPECT_EQ(CMSimpleQueueReset(fixture.queue.get()), kInjected);
  // The fault is tied to the unlock name, so the lock call on the next line is untouched and the
  // fault waits for the unlock.
  standin::failCall("CVPixelBufferUnlockBaseAddress", kInjected, 1);
  ASSERT_EQ(CVPixelBufferLockBaseAddress(fixture.buffer.get(), 0), kCVReturnSuccess);
  EXPECT_EQ(CVPixelBufferUnlockBaseAddress(fixture.buffer.get(), 0), kInjected);
  EXPECT_NE(CVPixelBufferGetBaseAddress(fixture.buffer.get()), nullptr);  // still locked
  // The single use is spent, so this unlock goes through and releases the lock that the failed one
  // left in place.
  EXPECT_EQ(CVPixelBufferUnlockBaseAddress(fixture.buffer.get(), 0), kCVReturnSuccess);
}

TEST_F(FaultsTest, FaultsAreCountedUsedUpAndClearedTogether) {
  // A failure status and a produce-nothing fault can be armed under one name, each with its own
  // count. Two failures and one empty result are taken alternately here to show that using up one
  // leaves the other alone.
  standin::failCall("SomePlatformCall", -1, 2);
  standin::produceNothing("SomePlatformCall", 1);
  EXPECT_EQ(standin::takeFault("SomePlatformCall"), -1);
  EXPECT_TRUE(standin::takeProduceNothing("SomePlatformCall"));
  EXPECT_FALSE(standin::takeProduceNothing("SomePlatformCall"));
  EXPECT_EQ(standin::takeFault("SomePlatformCall"), -1);
  EXPECT_EQ(standin::takeFault("SomePlatformCall"), std::nullopt);
  standin::countCall("SomePlatformCall");
  EXPECT_EQ(standin::callCount("SomePlatformCall"), 4);  // three takeFault calls and one countCall

  // Different names and different kinds of fault, both without a use count, so only the general
  // clear can explain that neither is found afterwards.
  standin::failCall("SomePlatformCall", -2);
  standin::produceNothing("OtherPlatformCall");
  standin::clearAllFaults();
  EXPECT_EQ(standin::takeFault("SomePlatformCall"), std::nullopt);
  EXPECT_FALSE(standin::takeProduceNothing("OtherPlatformCall"));
  standin::failCall("SomePlatformCall", -3, 0);  // zero uses arms nothing
  EXPECT_EQ(standin::takeFault("SomePlatformCall"), std::nullopt);

  standin::resetCallCounts();
  EXPECT_EQ(standin::callCount("SomePlatformCall"), 0);
  // A name that was never counted reads as zero rather than as an error.
  EXPECT_EQ(standin::callCount("NeverCalled"), 0);
}

TEST_F(FaultsTest, EntryPointsWithoutStatusAreCountedToo) {
  auto buffer = makeBuffer(16, 16);
  for (int i = 0; i < 3; ++i) {
    CVPixelBufferGetBytesPerRow(buffer.get());
  }
  // A balanced pair, so the handle's own reference stays good. The counts below are read before
  // buffer leaves scope, so its final release is not among them.
  CFRetain(buffer.get());
  CFRelease(buffer.get());
  EXPECT_EQ(standin::callCount("CVPixelBufferGetBytesPerRow"), 3);
  EXPECT_EQ(standin::callCount("CVPixelBufferCreate"), 1);
  EXPECT_EQ(standin::callCount("CFRetain"), 1);
  EXPECT_EQ(standin::callCount("CFRelease"), 1);
}

TEST_F(FaultsTest, AStalledCallWaitsUntilReleasedThenMeetsItsFault) {
  standin::stallCall("StalledPlatformCall", 1);
  standin::failCall("StalledPlatformCall", kInjected, 1);
  // The async policy is required: a deferred call would start only at get(), and the loop below
  // would wait for it forever.
  auto call = std::async(std::launch::async, [] { return standin::takeFault("StalledPlatformCall"); });
  // Waits until the call has really reached the stall; otherwise the release below could come
  // first and find nothing to let go.
  while (standin::stalledCalls("StalledPlatformCall") == 0) {
    std::this_thread::yield();
  }
  // A timeout here is the passing result: the call is still blocked although its fault is already
  // armed.
  EXPECT_EQ(call.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  standin::releaseStalledCalls("StalledPlatformCall");
  // The fault is looked up after the stall ends, so the released call returns -4242 instead of
  // passing through.
  EXPECT_EQ(call.get(), kInjected);
  EXPECT_EQ(standin::stalledCalls("StalledPlatformCall"), 0);
  EXPECT_EQ(standin::takeFault("StalledPlatformCall"), std::nullopt);  // the one use is spent

  // Clearing the faults lets a stalled call go too.
  standin::stallCall("StalledPlatformCall");
  auto cleared = std::async(std::launch::async, [] { return standin::takeFault("StalledPlatformCall"); });
  while (standin::stalledCalls("StalledPlatformCall") == 0) {
    std::this_thread::yield();
  }
  standin::clearAllFaults();
  // No failure was armed this time, so the released call finds no fault.
  EXPECT_EQ(cleared.get(), std::nullopt);
}

}  // namespace
}  // namespace media_test
