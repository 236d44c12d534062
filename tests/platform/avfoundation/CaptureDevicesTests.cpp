#include <mac/AVFoundation.h>
#include <mac/NSException.h>
#include <StandIn/CaptureDevicesControl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PollUntil.h"

namespace {

namespace cd = standin::capturedevices;
using namespace std::chrono_literals;
using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs discover(const std::vector<mac::AVCaptureDeviceType>& types = {mac::AVCaptureDeviceTypeExternalUnknown},
               const mac::AVMediaType& media = mac::AVMediaTypeVideo,
               mac::AVCaptureDevicePosition position = mac::AVCaptureDevicePositionUnspecified) {
  Pairs found;
  for (const auto& device :
       mac::AVCaptureDeviceDiscoverySession::discoverySessionWithDeviceTypes(types, media, position)->devices()) {
    found.emplace_back(device->localizedName(), device->uniqueID());
  }
  return found;
}

// What a caller sees, with the catch order a product would use.
std::string outcome() {
  try {
    discover();
    return "answered";
  } catch (const mac::NSException& exception) {
    return "platform " + exception.reason().value_or("(absent)");
  } catch (const std::bad_alloc&) {
    return "bad_alloc";
  } catch (const std::exception& exception) {
    return std::string("std ") + exception.what();
  } catch (...) {
    return "other";
  }
}

class CaptureDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override { cd::reset(); }
  void TearDown() override { cd::reset(); }
};

TEST_F(CaptureDevicesTest, DiscoveryListsPublishedDevicesInOrder) {
  EXPECT_TRUE(discover().empty());
  cd::addDevice("Kestro Camera", "9E153543-2407-429B-85FE-87258F95FD83");
  cd::addDevice("Other Camera", "B");
  cd::addDevice("Kestro Camera", "C");
  EXPECT_EQ(discover(), (Pairs{{"Kestro Camera", "9E153543-2407-429B-85FE-87258F95FD83"},
                               {"Other Camera", "B"},
                               {"Kestro Camera", "C"}}));
  EXPECT_EQ(cd::removeDevice("B"), 1u);
  EXPECT_EQ(cd::removeDevice("b"), 0u);
  EXPECT_EQ(discover().size(), 2u);
  cd::clearDevices();
  EXPECT_TRUE(discover().empty());
  EXPECT_EQ(cd::discoveryCount(), 4);
}

TEST_F(CaptureDevicesTest, SessionsThatDoNotAskForExternalVideoFindNothing) {
  cd::addDevice("Kestro Camera", "A");
  EXPECT_EQ(discover({mac::AVCaptureDeviceTypeBuiltInWideAngleCamera, mac::AVCaptureDeviceTypeExternalUnknown}).size(),
            1u);
  EXPECT_TRUE(discover({mac::AVCaptureDeviceTypeBuiltInWideAngleCamera}).empty());
  EXPECT_TRUE(discover({}).empty());
  EXPECT_TRUE(discover({mac::AVCaptureDeviceTypeExternalUnknown}, mac::AVMediaTypeAudio).empty());
  EXPECT_TRUE(
      discover({mac::AVCaptureDeviceTypeExternalUnknown}, mac::AVMediaTypeVideo, mac::AVCaptureDevicePositionFront)
          .empty());
}

TEST_F(CaptureDevicesTest, FaultsThrowWhatTheTestAsksFor) {
  const struct {
    void (*arm)();
    const char* expected;
  } cases[] = {
      {[] { cd::throwPlatformException(std::nullopt, 1); }, "platform (absent)"},
      {[] { cd::throwPlatformException("", 1); }, "platform "},
      {[] { cd::throwPlatformException("camera service unavailable", 1); }, "platform camera service unavailable"},
      {[] { cd::throwStandardException("", 1); }, "std "},
      {[] { cd::throwStandardException("discovery broke", 1); }, "std discovery broke"},
      {[] { cd::throwBadAlloc(1); }, "bad_alloc"},
      {[] { cd::throwUnknownException(1); }, "other"},
  };
  for (const auto& c : cases) {
    c.arm();
    EXPECT_EQ(outcome(), c.expected);
    EXPECT_EQ(outcome(), "answered");  // used up
  }
  cd::throwStandardException("always");
  EXPECT_EQ(outcome(), "std always");
  EXPECT_EQ(outcome(), "std always");
  cd::clearDiscoveryFaults();
  EXPECT_EQ(outcome(), "answered");
}

TEST_F(CaptureDevicesTest, DelayedDiscoveryAnswersAfterTheDelay) {
  cd::addDevice("Kestro Camera", "A");
  cd::delayDiscovery(200ms, 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(discover().size(), 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

TEST_F(CaptureDevicesTest, HeldDiscoveryWaitsForRelease) {
  cd::addDevice("Kestro Camera", "A");
  cd::holdDiscovery();
  auto answer = std::async(std::launch::async, [] { return discover(); });
  testwaits::pollUntil([] { return cd::waitingDiscoveries() != 0; }, 30s, 1ms);
  ASSERT_EQ(cd::waitingDiscoveries(), 1u);
  EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
  cd::releaseDiscovery();
  ASSERT_EQ(answer.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(answer.get().size(), 1u);
  EXPECT_EQ(cd::waitingDiscoveries(), 0u);
}

TEST_F(CaptureDevicesTest, PublishingAndDiscoveryWorkFromAnyThread) {
  std::thread publisher([] {
    for (int i = 0; i < 500; ++i) {
      cd::addDevice("Camera", std::to_string(i));
      cd::removeDevice(std::to_string(i - 1));
    }
  });
  std::thread reader([] {
    for (int i = 0; i < 500; ++i) {
      for (const auto& [name, id] : discover()) {
        EXPECT_EQ(name, "Camera");
      }
    }
  });
  publisher.join();
  reader.join();
  EXPECT_EQ(discover(), (Pairs{{"Camera", "499"}}));
}

}  // namespace
