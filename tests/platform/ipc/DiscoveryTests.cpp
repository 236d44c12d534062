// A device that one process publishes is listed by every other process,
// beside the simulated devices, and leaves the lists when its process dies.
#include <mac/AVFoundation.h>
#include <StandIn/SimulatedSystem.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "IpcTestSupport.h"

namespace ipc_test {
namespace {

using DiscoveryTest = IpcTest;

std::vector<std::pair<std::string, std::string>> captureDevices() {
  auto session = mac::AVCaptureDeviceDiscoverySession::discoverySessionWithDeviceTypes(
      {mac::AVCaptureDeviceTypeExternalUnknown}, mac::AVMediaTypeVideo, mac::AVCaptureDevicePositionUnspecified);
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& device : session->devices()) {
    found.emplace_back(device->localizedName(), device->uniqueID());
  }
  return found;
}

std::vector<std::string> streamNames(CMIOObjectID device, CMIOObjectPropertyScope scope) {
  std::vector<std::string> names;
  for (CMIOObjectID stream : objectList(device, kCMIODevicePropertyStreams, scope)) {
    names.push_back(textProperty(stream, kCMIOObjectPropertyName));
  }
  return names;
}

TEST_F(DiscoveryTest, PublishedDeviceIsListedBesideSimulatedOnes) {
  const CMIOObjectID simulated = standin::hardware::addDevice("SIMULATED-UID", "Simulated Camera");
  ChildProcess publisher(IPC_TEST_PUBLISHER, {});
  ASSERT_TRUE(publisher.waitForLineStartingWith("serving"));

  const auto published = waitForDevice(kPublishedUID);
  ASSERT_TRUE(published);
  const auto listed = devices();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], simulated);
  EXPECT_EQ(listed[1], *published);
  EXPECT_EQ(textProperty(*published, kCMIOObjectPropertyName), "Test Camera");
  // As on the platform: the sink stream in the output scope, the source stream in the input scope.
  EXPECT_EQ(streamNames(*published, kCMIODevicePropertyScopeOutput), std::vector<std::string>{"Test Sink"});
  EXPECT_EQ(streamNames(*published, kCMIODevicePropertyScopeInput), std::vector<std::string>{"Test Source"});
  EXPECT_EQ(streamNames(*published, kCMIOObjectPropertyScopeGlobal),
            (std::vector<std::string>{"Test Source", "Test Sink"}));

  EXPECT_EQ(captureDevices(), (std::vector<std::pair<std::string, std::string>>{{"Test Camera", kPublishedUID}}));
  // Listing again finds the same objects: one entry per publisher, not per look.
  EXPECT_EQ(devices(), listed);
}

TEST_F(DiscoveryTest, DeathOfThePublisherRemovesItsDeviceAndARestartIsFoundAgain) {
  auto publisher = std::make_unique<ChildProcess>(IPC_TEST_PUBLISHER, std::vector<std::string>{});
  ASSERT_TRUE(publisher->waitForLineStartingWith("serving"));
  const auto first = waitForDevice(kPublishedUID);
  ASSERT_TRUE(first);
  const CMIOStreamID source = objectList(*first, kCMIODevicePropertyStreams, kCMIODevicePropertyScopeInput).at(0);

  publisher->kill(SIGKILL);
  EXPECT_TRUE(waitUntilUnlisted(kPublishedUID));
  EXPECT_TRUE(captureDevices().empty());
  // Its streams are gone at once, with no request left hanging.
  EXPECT_EQ(CMIODeviceStartStream(*first, source), kCMIOHardwareBadDeviceError);

  publisher = std::make_unique<ChildProcess>(IPC_TEST_PUBLISHER, std::vector<std::string>{"--name", "Test Camera 2"});
  ASSERT_TRUE(publisher->waitForLineStartingWith("serving"));
  const auto second = waitForDevice(kPublishedUID);
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);  // identifiers are never reused
  EXPECT_EQ(textProperty(*second, kCMIOObjectPropertyName), "Test Camera 2");
}

TEST_F(DiscoveryTest, AnEndpointLeftByADeadProcessIsClearedAway) {
  ChildProcess publisher(IPC_TEST_PUBLISHER, {});
  ASSERT_TRUE(publisher.waitForLineStartingWith("serving"));
  const std::string endpoint = runtimeFolder() + "/endpoints/" + std::to_string(publisher.pid()) + ".sock";
  ASSERT_TRUE(std::filesystem::exists(endpoint));
  publisher.kill(SIGKILL);  // leaves its endpoint file behind

  EXPECT_TRUE(devices().empty());
  EXPECT_FALSE(std::filesystem::exists(endpoint));
}

}  // namespace
}  // namespace ipc_test
