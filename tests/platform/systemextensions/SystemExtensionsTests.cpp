#include <StandIn/FoundationControl.h>
#include <StandIn/MainQueue.h>
#include <StandIn/SystemExtensionsControl.h>
#include <mac/SystemExtensions.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PollUntil.h"

namespace {

namespace sx = standin::systemextensions;
using mac::OSSystemExtensionRequest;
using Kind = standin::systemextensions::RequestKind;

// Used for every request here, and it shows up in the expected replacement and cancel texts.
constexpr const char* kIdentifier = "com.example.camera-extension";

// Writes down every callback as a line of text.
class RecordingDelegate : public mac::NSObject, public mac::OSSystemExtensionRequestDelegate {
 public:
  // Returned for each replacement question. A test that wants another answer must set it before
  // the callbacks run.
  mac::OSSystemExtensionReplacementAction answer = mac::OSSystemExtensionReplacementActionReplace;

  mac::OSSystemExtensionReplacementAction requestActionForReplacingExtensionWithExtension(
      const std::shared_ptr<OSSystemExtensionRequest>& request,
      const std::shared_ptr<mac::OSSystemExtensionProperties>& existing,
      const std::shared_ptr<mac::OSSystemExtensionProperties>& extension) override {
    // Noted before the answer is returned, so this line comes ahead of any event that the answer
    // sets off. A missing version is written as (none).
    note(request, "replace " + existing->bundleVersion().value_or("(none)") + " with " +
                      extension->bundleVersion().value_or("(none)") + " of " + extension->bundleIdentifier());
    return answer;
  }
  void requestNeedsUserApproval(const std::shared_ptr<OSSystemExtensionRequest>& request) override {
    note(request, "approval");
  }
  void requestDidFinishWithResult(const std::shared_ptr<OSSystemExtensionRequest>& request,
                                  mac::OSSystemExtensionRequestResult result) override {
    note(request, "finish " + std::to_string(result));
  }
  void requestDidFailWithError(const std::shared_ptr<OSSystemExtensionRequest>& request,
                               const std::shared_ptr<mac::NSError>& error) override {
    note(request,
         "fail " + error->domain() + " " + std::to_string(error->code()) + " '" + error->localizedDescription() + "'");
  }

  std::vector<std::string> events() {
    // Returns a copy made under the lock, because callbacks may still be adding lines from another
    // thread.
    std::lock_guard guard(mutex_);
    return events_;
  }
  bool waitForEvents(size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so events that arrived earlier are not missed.
    // Returns false if fewer than count events have come within 30 seconds.
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return events_.size() >= count; });
  }
  std::thread::id callbackThread() {
    std::lock_guard guard(mutex_);
    return thread_;
  }

 private:
  void note(const std::shared_ptr<OSSystemExtensionRequest>& request, std::string event) {
    std::lock_guard guard(mutex_);
    // A callback that arrives without its request gets a prefix, which makes the exact text
    // comparisons in the tests fail.
    events_.push_back(request ? std::move(event) : "no request: " + event);
    // Set under the same lock as the event, so a waiter that sees the event also sees its thread.
    // Only the latest callback's thread is kept.
    thread_ = std::this_thread::get_id();
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::thread::id thread_;
};

// The main queue is held, so every callback runs when the test steps it.
class SystemExtensionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears scripts and records first, so the request indexes that tests use start at 0.
    sx::reset();
    standin::mainqueue::hold();
  }
  void TearDown() override {
    // Blocks a test left behind run now, while the fixture and its delegate still exist, and
    // before the queue is released. The reset after that drops requests that never finished.
    standin::mainqueue::runAll();
    standin::mainqueue::release();
    sx::reset();
    standin::foundation::resetMainBundlePath();
  }

  // An unscripted request reaches the main queue from the manager's own queue.
  static bool waitForPending(size_t count) {
    // The outcome of a real request comes from another thread, so running the main queue straight
    // after submitting could find it empty.
    return testwaits::pollUntil([count] { return standin::mainqueue::pending() >= count; }, std::chrono::seconds(30));
  }

  std::shared_ptr<OSSystemExtensionRequest> submit(Kind kind = Kind::activation) {
    auto request =
        kind == Kind::activation
            ? OSSystemExtensionRequest::activationRequestForExtension(kIdentifier, dispatch_get_main_queue())
            : OSSystemExtensionRequest::deactivationRequestForExtension(kIdentifier, dispatch_get_main_queue());
    // The request holds its delegate weakly, so the fixture's member is what keeps it alive until
    // the callbacks run.
    request->setDelegate(delegate);
    mac::OSSystemExtensionManager::sharedManager()->submitRequest(request);
    return request;
  }

  // The one lasting owner of the delegate; resetting it makes the delegate vanish.
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// Unscripted requests are carried out for real (the launch has tests of its
// own); from outside /Applications that fails, later, on the request's queue.
TEST_F(SystemExtensionsTest, UnscriptedRequestIsCarriedOutLaterOnItsQueue) {
  standin::foundation::setMainBundlePath("/opt/Kestro Live.app");
  std::weak_ptr<OSSystemExtensionRequest> request = submit();
  EXPECT_TRUE(delegate->events().empty());  // nothing inside submitRequest
  EXPECT_FALSE(request.expired());          // the manager keeps it alive
  EXPECT_EQ(sx::outstandingRequests(), 1u);

  ASSERT_TRUE(waitForPending(1));
  standin::mainqueue::runAll();
  ASSERT_EQ(delegate->events().size(), 1u);
  // rfind with position 0 matches only at the start, so this pins the domain, the code 3 and the
  // beginning of the message while the rest may vary.
  EXPECT_EQ(delegate->events()[0].rfind("fail OSSystemExtensionErrorDomain 3 'The app must be in /Applications", 0), 0u)
      << delegate->events()[0];
  // Delivering the failure also drops the last reference, so a finished request does not linger.
  EXPECT_TRUE(request.expired());
  EXPECT_EQ(sx::outstandingRequests(), 0u);
  auto records = sx::submittedRequests();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].identifier, kIdentifier);
  EXPECT_EQ(records[0].kind, Kind::activation);
  EXPECT_TRUE(records[0].finished);
}

TEST_F(SystemExtensionsTest, ScriptedStepsArriveInOrderAndAnswersAreRecorded) {
  // Five steps give five callbacks. The missing version must arrive as an empty optional, written
  // as (none), and the result that asks for a reboot is written as 1.
  sx::scriptNextRequest({sx::replacement("1.9", "1.10"), sx::replacement(std::nullopt, "2"), sx::needsApproval(),
                         sx::needsApproval(), sx::finish(mac::OSSystemExtensionRequestWillCompleteAfterReboot)});
  submit(Kind::deactivation);
  // Steps a single block to show that the callbacks are queued separately; with one block for the
  // whole script all five events would be there at once.
  ASSERT_TRUE(standin::mainqueue::runOne());
  EXPECT_EQ(delegate->events().size(), 1u);  // one callback per block on the queue
  standin::mainqueue::runAll();

  EXPECT_EQ(delegate->events(), (std::vector<std::string>{"replace 1.9 with 1.10 of " + std::string(kIdentifier),
                                                          "replace (none) with 2 of " + std::string(kIdentifier),
                                                          "approval", "approval", "finish 1"}));
  auto records = sx::submittedRequests();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, Kind::deactivation);
  // One answer for each of the two replacement questions; the approvals and the finish add none.
  EXPECT_EQ(records[0].replacementAnswers, (std::vector{mac::OSSystemExtensionReplacementActionReplace,
                                                        mac::OSSystemExtensionReplacementActionReplace}));
}

// As on the platform: answering cancel fails the request with "request
// canceled" at once, and nothing else of its script arrives.
TEST_F(SystemExtensionsTest, ACanceledReplacementFailsTheRequestAndEndsIt) {
  // Of these four steps only the first is delivered. The cancel answer replaces the other three
  // with one failure of code 11, so two events are expected.
  sx::scriptNextRequest({sx::replacement("2", "2"), sx::replacement("2", "2"), sx::needsApproval(), sx::finish()});
  delegate->answer = mac::OSSystemExtensionReplacementActionCancel;
  submit();
  standin::mainqueue::runAll();

  EXPECT_EQ(delegate->events(),
            (std::vector<std::string>{"replace 2 with 2 of " + std::string(kIdentifier),
                                      "fail OSSystemExtensionErrorDomain 11 'The request to replace the active "
                                      "system extension \"" + std::string(kIdentifier) + "\" was canceled.'"}));
  auto records = sx::submittedRequests();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].replacementAnswers, std::vector{mac::OSSystemExtensionReplacementActionCancel});
  EXPECT_TRUE(records[0].finished);
  // The scripted finish never came, yet the request no longer counts as outstanding, because the
  // cancel failure ended it.
  EXPECT_EQ(sx::outstandingRequests(), 0u);
}

TEST_F(SystemExtensionsTest, FailuresCarryAnErrorWithOrWithoutDescription) {
  // The first script names a code, 4, and a description. The second gives neither, which yields
  // code 1 and an empty description rather than a missing error.
  sx::scriptNextRequest({sx::fail("Extension not found in App bundle.", mac::OSSystemExtensionErrorExtensionNotFound)});
  sx::scriptNextRequest({sx::fail(std::nullopt)});
  submit();
  submit();
  standin::mainqueue::runAll();
  EXPECT_EQ(delegate->events(),
            (std::vector<std::string>{"fail OSSystemExtensionErrorDomain 4 'Extension not found in App bundle.'",
                                      "fail OSSystemExtensionErrorDomain 1 ''"}));
  EXPECT_EQ(sx::outstandingRequests(), 0u);
}

TEST_F(SystemExtensionsTest, ScriptsAreTakenFirstInFirstOutThenTheRealRequest) {
  standin::foundation::setMainBundlePath("/opt/Kestro Live.app");
  // Two scripts for three submissions. The first gives two events and the second gives one, and
  // the third request finds no script and fails for real, which makes four.
  sx::scriptNextRequest({sx::needsApproval(), sx::finish()});
  sx::scriptNextRequest({sx::fail("denied")});
  EXPECT_EQ(sx::scriptedRequests(), 2u);
  submit();
  submit(Kind::deactivation);
  submit();
  // Scripts are taken at submission, so both are gone before any callback has run.
  EXPECT_EQ(sx::scriptedRequests(), 0u);
  // Waits for all four blocks. The three scripted ones alone would not be enough, since the real
  // failure is queued later from another thread.
  ASSERT_TRUE(waitForPending(4));
  standin::mainqueue::runAll();
  auto events = delegate->events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 3),
            (std::vector<std::string>{"approval", "finish 0", "fail OSSystemExtensionErrorDomain 1 'denied'"}));
  // Checks only the domain and code 3, which tell the real failure from the scripted one with code
  // 1.
  EXPECT_EQ(events[3].rfind("fail OSSystemExtensionErrorDomain 3 ", 0), 0u) << events[3];
  auto records = sx::submittedRequests();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].kind, Kind::deactivation);
}

TEST_F(SystemExtensionsTest, UnansweredRequestStaysAliveUntilContinued) {
  sx::scriptNextRequest({sx::needsApproval()});
  std::weak_ptr<OSSystemExtensionRequest> request = submit();
  standin::mainqueue::runAll();
  EXPECT_EQ(delegate->events(), std::vector<std::string>{"approval"});
  EXPECT_FALSE(request.expired());
  EXPECT_EQ(sx::outstandingRequests(), 1u);
  EXPECT_FALSE(sx::submittedRequests()[0].finished);

  // The number is the position in submission order. Request 0 is still waiting and accepts more
  // steps, while 1 was never submitted and is refused.
  EXPECT_TRUE(sx::continueRequest(0, {sx::finish()}));
  EXPECT_FALSE(sx::continueRequest(1, {sx::finish()}));
  standin::mainqueue::runAll();
  EXPECT_EQ(delegate->events(), (std::vector<std::string>{"approval", "finish 0"}));
  EXPECT_TRUE(request.expired());
  EXPECT_FALSE(sx::continueRequest(0, {sx::finish()}));  // gone once finished and delivered

  // An empty script still counts as one: the request is neither carried out for real nor answered,
  // so the event count stays at 2.
  sx::scriptNextRequest({});
  request = submit();
  standin::mainqueue::runAll();
  EXPECT_EQ(delegate->events().size(), 2u);
  EXPECT_FALSE(request.expired());
  sx::reset();  // lets go of it
  EXPECT_TRUE(request.expired());
}

TEST_F(SystemExtensionsTest, DuplicateCompletionsAreDeliveredAfterTheFirst) {
  // A completion does not cut the script short, unlike a canceled replacement, so a delegate can
  // be tested against a second and third ending for one request.
  sx::scriptNextRequest(
      {sx::finish(), sx::fail("late"), sx::finish(mac::OSSystemExtensionRequestWillCompleteAfterReboot)});
  submit();
  standin::mainqueue::runAll();
  EXPECT_EQ(delegate->events(),
            (std::vector<std::string>{"finish 0", "fail OSSystemExtensionErrorDomain 1 'late'", "finish 1"}));
  EXPECT_EQ(sx::outstandingRequests(), 0u);
}

TEST_F(SystemExtensionsTest, DelegateIsHeldWeakly) {
  sx::scriptNextRequest({sx::replacement("1", "2"), sx::needsApproval(), sx::finish()});
  // Kept strongly this time, because the test still asks the request for its delegate after the
  // delegate is gone.
  auto request = submit();
  std::weak_ptr<RecordingDelegate> watched = delegate;
  delegate.reset();
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(request->delegate(), nullptr);
  standin::mainqueue::runAll();  // steps for a vanished delegate go nowhere
  auto records = sx::submittedRequests();
  // The steps are still consumed without a delegate, so the request finishes. The replacement
  // question reached nobody, so no answer is recorded.
  EXPECT_TRUE(records[0].finished);
  EXPECT_TRUE(records[0].replacementAnswers.empty());
}

TEST_F(SystemExtensionsTest, CallbacksArriveOnTheRequestsOwnQueue) {
  // A serial queue runs its blocks one after another, which keeps the approval ahead of the
  // finish.
  dispatch_queue_t queue = dispatch_queue_create("test.system-extensions", DISPATCH_QUEUE_SERIAL);
  sx::scriptNextRequest({sx::needsApproval(), sx::finish()});
  auto request = OSSystemExtensionRequest::activationRequestForExtension(kIdentifier, queue);
  request->setDelegate(delegate);
  mac::OSSystemExtensionManager::sharedManager()->submitRequest(request);
  // The test cannot step this queue, so it waits for the recorder to be notified instead.
  ASSERT_TRUE(delegate->waitForEvents(2));  // the main queue stays held
  EXPECT_EQ(delegate->events(), (std::vector<std::string>{"approval", "finish 0"}));
  EXPECT_NE(delegate->callbackThread(), std::this_thread::get_id());
  // With the main queue held, a callback sent there by mistake would still be pending and show up
  // here.
  EXPECT_EQ(standin::mainqueue::pending(), 0u);

  // Without a queue the callbacks go to the main queue.
  EXPECT_EQ(OSSystemExtensionRequest::deactivationRequestForExtension(kIdentifier, nullptr)->impl().queue,
            dispatch_get_main_queue());
}

}  // namespace
