// The request delegate over the SystemExtensions stand-in: one completion per
// request, the bridge's hold on the delegate until then, and the submission
// step's pending rule. The main queue is held and stepped here.
#include <StandIn/MainQueue.h>
#include <StandIn/SystemExtensionsControl.h>
#include <gtest/gtest.h>

#include <memory>

#include "activation/ActivationRequests.h"
#include "activation/ZovaVavoRiveSystemExtensionDelegate.h"

namespace kestro::bridge {
namespace {

namespace se = standin::systemextensions;

class SystemExtensionDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    se::reset();
    standin::mainqueue::hold();
    standin::mainqueue::runAll();
  }
  void TearDown() override {
    standin::mainqueue::runAll();
    standin::mainqueue::release();
    se::reset();
  }
};

TEST_F(SystemExtensionDelegateTest, TheFirstCompletionWinsAndLaterOnesChangeNothing) {
  auto delegate = std::make_shared<ZovaVavoRiveSystemExtensionDelegate>();
  gActivationRequestPending = true;
  delegate->requestDidFinishWithResult(nullptr, mac::OSSystemExtensionRequestCompleted);
  EXPECT_TRUE(delegate->completed());
  EXPECT_FALSE(gActivationRequestPending);
  const ActivationTexts first = CopyActivationTexts();
  EXPECT_EQ(first.cameraStatus, "activation-completed");

  gActivationRequestPending = true;  // a later request of another delegate
  delegate->requestDidFailWithError(nullptr, mac::NSError::errorWithDomain(mac::OSSystemExtensionErrorDomain, 1,
                                                                           {{mac::NSLocalizedDescriptionKey, "late"}}));
  delegate->requestDidFinishWithResult(nullptr, mac::OSSystemExtensionRequestWillCompleteAfterReboot);
  EXPECT_TRUE(gActivationRequestPending) << "only the first completion clears the flag";
  const ActivationTexts after = CopyActivationTexts();
  EXPECT_EQ(after.cameraStatus, first.cameraStatus);
  EXPECT_EQ(after.lastError, first.lastError);
  gActivationRequestPending = false;
}

TEST_F(SystemExtensionDelegateTest, TheBridgeHoldsEachDelegateUntilItsRequestCompletes) {
  se::scriptNextRequest({se::needsApproval()});
  SubmitExtensionRequest(true);
  ASSERT_TRUE(gActivationDelegates.has_value());
  ASSERT_EQ(gActivationDelegates->size(), 1u);
  std::shared_ptr<ZovaVavoRiveSystemExtensionDelegate> held = *gActivationDelegates->begin();
  ASSERT_NE(held, nullptr);
  const std::weak_ptr<ZovaVavoRiveSystemExtensionDelegate> delegate = held;
  EXPECT_TRUE(held->deactivating());
  EXPECT_EQ(CopyActivationTexts().cameraStatus, "deactivation-requested");

  // Approval leaves it pending and held; a second submission is dropped.
  standin::mainqueue::runAll();
  EXPECT_EQ(CopyActivationTexts().cameraStatus, "deactivation-awaiting-user-approval");
  EXPECT_FALSE(held->completed());
  held.reset();
  SubmitExtensionRequest(false);
  EXPECT_EQ(se::submittedRequests().size(), 1u);
  EXPECT_EQ(gActivationDelegates->size(), 1u);

  ASSERT_TRUE(se::continueRequest(0, {se::finish(mac::OSSystemExtensionRequestWillCompleteAfterReboot)}));
  standin::mainqueue::runAll();
  EXPECT_TRUE(gActivationDelegates->empty());
  EXPECT_TRUE(delegate.expired()) << "nothing else keeps the delegate";
  EXPECT_FALSE(gActivationRequestPending);
  const ActivationTexts texts = CopyActivationTexts();
  EXPECT_EQ(texts.cameraStatus, "restart-required");
  EXPECT_EQ(texts.lastError, "Restart your Mac to finish disabling Kestro Camera.");
}

}  // namespace
}  // namespace kestro::bridge
