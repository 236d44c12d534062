// Object lists, the identifier match and object names, against the
// simulated CoreMediaIO system.
#include <StandIn/Faults.h>
#include <StandIn/LiveObjects.h>
#include <StandIn/SimulatedSystem.h>
#include <gtest/gtest.h>

#include "extension/KestroStreamContract.h"
#include "producer/CameraHardware.h"

namespace kestro::bridge {
namespace {

namespace hw = standin::hardware;

class CameraHardwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hw::reset();
    standin::clearAllFaults();
  }
  void TearDown() override {
    hw::reset();
    standin::clearAllFaults();
    EXPECT_EQ(standin::liveObjects(standin::ObjectKind::String), 0);
  }
};

TEST(ObjectListChecksTest, RefuseEmptyRaggedAndOverlongAnswers) {
  const char* invalid = "CoreMediaIO returned an invalid object list.";
  const char* malformed = "CoreMediaIO returned malformed object-list data.";
  EXPECT_EQ(ObjectListSizeError(0), invalid);
  EXPECT_EQ(ObjectListSizeError(6), invalid);
  EXPECT_EQ(ObjectListSizeError(8), std::nullopt);
  EXPECT_EQ(ObjectListDataError(8, 12), malformed);
  EXPECT_EQ(ObjectListDataError(8, 6), malformed);
  EXPECT_EQ(ObjectListDataError(8, 0), std::nullopt);
  EXPECT_EQ(ObjectListDataError(8, 8), std::nullopt);
}

struct ListCase {
  const char* name;
  hw::PropertyScript script;
  bool ok;
  const char* error;
  size_t entries;
};

class GetObjectListTest : public CameraHardwareTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(GetObjectListTest, ReportsEachMalformedAnswer) {
  for (const char* uid : {"A", "B", "C"}) {
    hw::addDevice(uid, uid);
  }
  const ListCase& c = GetParam();
  hw::scriptProperty(kCMIOObjectSystemObject, kCMIOHardwarePropertyDevices, hw::anyScope, c.script);
  ObjectList list(7, 99);
  std::string error = "untouched";
  EXPECT_EQ(GetObjectList(kCMIOObjectSystemObject, kDeviceListAddress, list, error), c.ok);
  EXPECT_EQ(error, c.error);
  if (c.ok) {
    EXPECT_EQ(list.size(), c.entries);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, GetObjectListTest,
    ::testing::Values(
        ListCase{"Three", {}, true, "untouched", 3},
        ListCase{"SizeFails", {.sizeStatus = -50}, false, "CMIOObjectGetPropertyDataSize failed (OSStatus -50).", 0},
        ListCase{"SizeZero", {.size = 0u}, false, "CoreMediaIO returned an invalid object list.", 0},
        ListCase{"SizeSix", {.size = 6u}, false, "CoreMediaIO returned an invalid object list.", 0},
        ListCase{"DataFails",
                 {.dataStatus = 0x77686174},
                 false,
                 "CMIOObjectGetPropertyData failed (OSStatus 2003329396, 'what').",
                 0},
        ListCase{"TwelveAfterEight",
                 {.size = 8u, .bytesUsed = 12u},
                 false,
                 "CoreMediaIO returned malformed object-list data.",
                 0},
        ListCase{"NothingUsed", {.bytesUsed = 0u}, true, "untouched", 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(CameraHardwareTest, ListKeepsTheSystemsOrder) {
  const CMIOObjectID a = hw::addDevice("A", "A");
  const CMIOObjectID b = hw::addDevice("B", "B");
  const CMIOObjectID c = hw::addDevice("C", "C");
  ObjectList list(10, 0);
  std::string error;
  ASSERT_TRUE(GetObjectList(kCMIOObjectSystemObject, kDeviceListAddress, list, error));
  EXPECT_EQ(list, (ObjectList{a, b, c}));
}

TEST_F(CameraHardwareTest, IdentifierMatchIgnoresCaseOnly) {
  std::string lower = deviceIDText;
  for (char& ch : lower) {
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  std::string differing = deviceIDText;
  differing.back() = differing.back() == '0' ? '1' : '0';
  const struct {
    std::string uid;
    bool matches;
  } cases[] = {{deviceIDText, true},
               {lower, true},
               {differing, false},
               {std::string(" ") + deviceIDText + " ", false},
               {"", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(DeviceMatchesIdentifier(hw::addDevice(c.uid, "Kestro Camera")), c.matches) << c.uid;
  }
  EXPECT_FALSE(DeviceMatchesIdentifier(9999));
}

TEST_F(CameraHardwareTest, IdentifierMatchFailsOnMalformedReads) {
  const CMIOObjectID device = hw::addDevice(deviceIDText, "Kestro Camera");
  for (const hw::PropertyScript& script : {hw::PropertyScript{.dataStatus = -1}, hw::PropertyScript{.bytesUsed = 4u},
                                           hw::PropertyScript{.nullReference = true}}) {
    hw::scriptProperty(device, kCMIODevicePropertyDeviceUID, hw::anyScope, script);
    EXPECT_FALSE(DeviceMatchesIdentifier(device));
  }
  hw::clearPropertyScripts();
  standin::failCall("CFStringCreateWithCString", 0, 2);
  EXPECT_FALSE(DeviceMatchesIdentifier(device));
}

TEST_F(CameraHardwareTest, NamesOfUpTo255BytesComeBackWhole) {
  const CMIOObjectID device = hw::addDevice("A", "A");
  const std::string longest(255, 'n');
  const std::string tooLong(256, 'n');
  // Two-byte characters: 127 of them and one letter make 255 bytes.
  std::string accented;
  for (int i = 0; i < 127; ++i) {
    accented += "\xC3\xA9";
  }
  accented += "e";
  EXPECT_EQ(GetObjectName(hw::addStream(device, longest, hw::StreamScope::Input)), longest);
  EXPECT_EQ(GetObjectName(hw::addStream(device, tooLong, hw::StreamScope::Input)), "");
  EXPECT_EQ(GetObjectName(hw::addStream(device, accented, hw::StreamScope::Input)), accented);
  EXPECT_EQ(GetObjectName(hw::addStream(device, accented + "e", hw::StreamScope::Input)), "");
  const CMIOObjectID unreadable = hw::addStream(device, "Kestro Camera Sink", hw::StreamScope::Input);
  hw::scriptProperty(unreadable, kCMIOObjectPropertyName, hw::anyScope, {.nullReference = true});
  EXPECT_EQ(GetObjectName(unreadable), "");
}

}  // namespace
}  // namespace kestro::bridge
