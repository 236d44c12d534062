// When a connection's camera counts as restarted, which device a reopen
// takes, and what prepare and start do with the connection they find.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "producer/ConnectionRules.h"

namespace kestro::bridge {
namespace {

using Devices = std::vector<CMIOObjectID>;

TEST(SinkRestartedTest, OnlyALeftDeviceOrANewOneUnderTheIdentifier) {
  const std::set<CMIOObjectID> cameras{7, 9};  // the devices carrying the camera's identifier
  const struct {
    const char* name;
    Devices atOpen, now;
    bool restarted;
  } cases[] = {
      {"still listed", {3, 7}, {3, 7}, false},
      {"listed beside other devices that came", {3, 7}, {3, 7, 4}, false},
      {"left the list", {3, 7}, {3}, true},
      {"left an empty list", {7}, {}, true},
      {"a new device carries the identifier", {3, 7}, {3, 7, 9}, true},
      {"another camera device was there when it opened", {7, 9}, {7, 9}, false},
  };
  for (const auto& c : cases) {
    std::vector<CMIOObjectID> asked;
    const bool restarted = SinkRestarted(7, c.atOpen, c.now, [&](CMIOObjectID device) {
      asked.push_back(device);
      return cameras.contains(device);
    });
    EXPECT_EQ(restarted, c.restarted) << c.name;
    for (CMIOObjectID device : asked) {
      EXPECT_NE(device, 7u) << c.name << ": the connection's own device needs no asking";
      EXPECT_FALSE(std::set<CMIOObjectID>(c.atOpen.begin(), c.atOpen.end()).contains(device))
          << c.name << ": only devices new since the open are asked";
    }
  }
}

TEST(ChooseCameraDeviceTest, PassesOverTheRestartedDeviceWhenAnotherIsListed) {
  EXPECT_EQ(ChooseCameraDevice(Devices{5, 8}, kCMIOObjectUnknown), 5u);
  EXPECT_EQ(ChooseCameraDevice(Devices{5, 8}, 5), 8u);
  EXPECT_EQ(ChooseCameraDevice(Devices{5, 8}, 8), 5u);
  EXPECT_EQ(ChooseCameraDevice(Devices{5}, 5), 5u) << "the only one, back under its number";
  EXPECT_EQ(ChooseCameraDevice(Devices{}, 5), kCMIOObjectUnknown);
}

TEST(ControlStepTest, AnUnchangedCallChangesNothingAndAKnownRestartIsActedOn) {
  const ConnectionState closed{};
  const ConnectionState open{true, false, 7, false, {7}};
  const ConnectionState running{true, true, 7, false, {7}};
  const ConnectionState lost{true, true, 7, true, {7}};
  const ConnectionState reopened{true, true, 9, false, {9}};  // another call reopened it since the look-up
  using enum ControlStep;
  const struct {
    const char* name;
    ConnectionState now;
    CMIOObjectID lookedUp;
    bool restarted;
    ControlStep prepare, start;
  } cases[] = {
      {"closed", closed, kCMIOObjectUnknown, false, Open, Open},
      {"open", open, 7, false, Unchanged, Start},
      {"open, restarted", open, 7, true, Reopen, Start},
      {"running", running, 7, false, Unchanged, Unchanged},
      {"running, restarted", running, 7, true, Reopen, Restart},
      {"restart seen by a status query", lost, kCMIOObjectUnknown, false, Reopen, Restart},
      {"reopened since the look-up", reopened, 7, true, Unchanged, Unchanged},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrepareStep(c.now, c.lookedUp, c.restarted), c.prepare) << c.name;
    EXPECT_EQ(StartStep(c.now, c.lookedUp, c.restarted), c.start) << c.name;
  }
  // The device list is read only where its answer can change the step.
  EXPECT_FALSE(PrepareLooksUp(closed));
  EXPECT_TRUE(PrepareLooksUp(open));
  EXPECT_FALSE(PrepareLooksUp(lost));
  EXPECT_FALSE(StartLooksUp(open));
  EXPECT_TRUE(StartLooksUp(running));
  EXPECT_FALSE(StartLooksUp(lost));
}

}  // namespace
}  // namespace kestro::bridge
