// Start-up failures that leave the camera unusable stop the process at once.
#include <mac/CMIOExtension.h>
#include <StandIn/ExtensionHarness.h>
#include <StandIn/Faults.h>
#include <gtest/gtest.h>

#include <memory>

#include "ZovaVavoRiveCameraProvider.h"

namespace kestro {
namespace {

class ExtensionStartupStop : public ::testing::Test {
 protected:
  // The stand-in runs threads; a death test must re-run the program, not fork it.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  // Refusals and faults are set through functions that do not belong to the fixture, so they have
  // to be cleared here before the next test.
  void TearDown() override {
    standin::ExtensionHarness::resetRefusals();
    standin::clearAllFaults();
  }

  // Building the provider source is what publishes the camera. The pointer is dropped at once, so
  // the process must end during this call; if it returned, EXPECT_DEATH would fail.
  static void publish() { std::make_shared<ZovaVavoRiveProviderSource>(); }
};

// Streams are refused by the order in which they are added: 0 is the source and 1, in the next
// test, the sink. The refusal is set inside the death statement, because that runs in the child
// process.
TEST_F(ExtensionStartupStop, RefusedSourceStreamIsFatal) {
  EXPECT_DEATH(
      {
        standin::ExtensionHarness::refuseAddStream(
            0, mac::NSError::errorWithDomain("test", 3, {{mac::NSLocalizedDescriptionKey, "no room"}}));
        publish();
      },
      "^Fatal error: Unable to publish Kestro Camera streams: no room\n$");
}

TEST_F(ExtensionStartupStop, RefusedSinkStreamIsFatal) {
  EXPECT_DEATH(
      {
        standin::ExtensionHarness::refuseAddStream(
            1, mac::NSError::errorWithDomain("test", 3, {{mac::NSLocalizedDescriptionKey, "sink full"}}));
        publish();
      },
      "^Fatal error: Unable to publish Kestro Camera streams: sink full\n$");
}

// The message for the device lacks the word "streams", which tells the two failures apart in a
// log.
TEST_F(ExtensionStartupStop, RefusedDeviceIsFatal) {
  EXPECT_DEATH(
      {
        standin::ExtensionHarness::refuseAddDevice(
            mac::NSError::errorWithDomain("test", 4, {{mac::NSLocalizedDescriptionKey, "not now"}}));
        publish();
      },
      "^Fatal error: Unable to publish Kestro Camera: not now\n$");
}

TEST_F(ExtensionStartupStop, MissingFormatOrPoolStopsWithoutAWord) {
  struct Case {
    const char* call;
    bool nothingProduced;
  };
  // Two calls, each broken in two ways: by an error code or by producing nothing. The pattern is
  // the same for all four and matches only empty error output, so the process has to end without a
  // message.
  for (const Case& c : {Case{"CMVideoFormatDescriptionCreate", false}, Case{"CMVideoFormatDescriptionCreate", true},
                        Case{"CVPixelBufferPoolCreate", false}, Case{"CVPixelBufferPoolCreate", true}}) {
    SCOPED_TRACE(c.call);
    EXPECT_DEATH(
        {
          if (c.nothingProduced) {
            standin::produceNothing(c.call);
          } else {
            standin::failCall(c.call, -12710);
          }
          publish();
        },
        "^$");
  }
}

}  // namespace
}  // namespace kestro
