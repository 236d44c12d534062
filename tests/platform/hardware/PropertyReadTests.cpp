// Object identifiers, the properties the simulated objects answer, scripted
// and faulted reads.
#include <cstring>

#include "HardwareTestSupport.h"

namespace hardware_test {
namespace {

using PropertyReadTest = HardwareTest;

// Reads properties of the simulated system, its devices and its streams through the size query and
// the data read, and checks identifiers, strings and statuses. Tests first read the real answers,
// then replace some of them with scripts keyed by object, selector and scope, or with faults that
// fail a named function. The three addresses are shared by the tests. Each string read
// successfully is a reference the test must release, or the fixture's leak check fails.
constexpr CMIOObjectPropertyAddress kUID{kCMIODevicePropertyDeviceUID, kCMIOObjectPropertyScopeGlobal, 0};
constexpr CMIOObjectPropertyAddress kName{kCMIOObjectPropertyName, kCMIOObjectPropertyScopeGlobal, 0};
constexpr CMIOObjectPropertyAddress kDevices{kCMIOHardwarePropertyDevices, kCMIOObjectPropertyScopeGlobal, 0};

// Copies the text out and releases the reference, so callers have nothing to clean up. The text
// must fit 255 bytes of UTF-8 plus the terminator.
std::string readString(CMIOObjectID object, const CMIOObjectPropertyAddress& address) {
  CFStringRef text = nullptr;
  UInt32 used = 0;
  EXPECT_EQ(CMIOObjectGetPropertyData(object, &address, 0, nullptr, sizeof(text), &used, &text), 0);
  EXPECT_EQ(used, sizeof(text));
  if (text == nullptr) {
    // Differs from an empty string, so a missing reference shows up in a failed comparison.
    return "<null>";
  }
  char buffer[256] = {};
  EXPECT_TRUE(CFStringGetCString(text, buffer, sizeof(buffer), kCFStringEncodingUTF8));
  CFRelease(text);
  return buffer;
}

TEST_F(PropertyReadTest, IdentifiersAreProcessLocalNonZeroAndNeverReused) {
  const CMIOObjectID first = hw::addDevice("A", "First");
  const CMIOObjectID stream = hw::addStream(first, "S", hw::StreamScope::Output);
  // Removes the stream along with its device. Both old identifiers are then compared with a new
  // one to show that neither is handed out again.
  ASSERT_TRUE(hw::removeDevice(first));
  const CMIOObjectID second = hw::addDevice("B", "Second");
  for (CMIOObjectID id : {first, stream, second}) {
    EXPECT_NE(id, kCMIOObjectUnknown);
    EXPECT_NE(id, kCMIOObjectSystemObject);
  }
  EXPECT_NE(first, second);
  EXPECT_NE(stream, second);
  EXPECT_EQ(readList(kCMIOObjectSystemObject, kCMIOHardwarePropertyDevices, kCMIOObjectPropertyScopeGlobal),
            std::vector<CMIOObjectID>{second});
}

TEST_F(PropertyReadTest, ListsDevicesInOrderAndStreamsPerScope) {
  const CMIOObjectID a = hw::addDevice("A", "First");
  const CMIOObjectID b = hw::addDevice("B", "Second");
  const CMIOObjectID out = hw::addStream(b, "out", hw::StreamScope::Output);
  const CMIOObjectID in = hw::addStream(b, "in", hw::StreamScope::Input);
  const CMIOObjectID both = hw::addStream(b, "both", hw::StreamScope::Both);
  using List = std::vector<CMIOObjectID>;
  EXPECT_EQ(readList(kCMIOObjectSystemObject, kCMIOHardwarePropertyDevices, kCMIOObjectPropertyScopeGlobal),
            (List{a, b}));
  // A stream in both scopes appears in either list, in the order of creation. The global scope
  // lists it once.
  EXPECT_EQ(readList(b, kCMIODevicePropertyStreams, kCMIODevicePropertyScopeOutput), (List{out, both}));
  EXPECT_EQ(readList(b, kCMIODevicePropertyStreams, kCMIODevicePropertyScopeInput), (List{in, both}));
  EXPECT_EQ(readList(b, kCMIODevicePropertyStreams, kCMIOObjectPropertyScopeGlobal), (List{out, in, both}));

  const CMIOObjectPropertyAddress noStreams{kCMIODevicePropertyStreams, kCMIODevicePropertyScopeOutput, 0};
  // Starts at a wrong value to prove that the query writes 0. A device without streams is a
  // success with size 0, not an error.
  UInt32 size = 99;
  EXPECT_EQ(CMIOObjectGetPropertyDataSize(a, &noStreams, 0, nullptr, &size), 0);
  EXPECT_EQ(size, 0u);
  ASSERT_TRUE(hw::removeStream(out));
  EXPECT_EQ(readList(b, kCMIODevicePropertyStreams, kCMIOObjectPropertyScopeGlobal), (List{in, both}));
}

TEST_F(PropertyReadTest, StringPropertiesAreNewReferencesTheCallerOwns) {
  const CMIOObjectID device = hw::addDevice("9E153543-UID", "Kestro Camera");
  const CMIOObjectID stream = hw::addStream(device, "Kestro Camera Sink", hw::StreamScope::Input);
  CFStringRef text = nullptr;
  UInt32 used = 0;
  ASSERT_EQ(CMIOObjectGetPropertyData(device, &kUID, 0, nullptr, sizeof(text), &used, &text), 0);
  // One live string with a retain count of 1: the read created it, and the caller holds the only
  // reference.
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::String), 1);
  EXPECT_EQ(CFGetRetainCount(text), 1);
  CFRelease(text);
  EXPECT_EQ(readString(device, kUID), "9E153543-UID");
  EXPECT_EQ(readString(device, kName), "Kestro Camera");
  EXPECT_EQ(readString(stream, kName), "Kestro Camera Sink");
  UInt32 size = 0;
  ASSERT_EQ(CMIOObjectGetPropertyDataSize(stream, &kName, 0, nullptr, &size), 0);
  // The size is that of the reference, not the length of the text.
  EXPECT_EQ(size, sizeof(CFStringRef));
}

TEST_F(PropertyReadTest, RefusesUnknownObjectsPropertiesAndShortBuffers) {
  const CMIOObjectID device = hw::addDevice("A", "First");
  UInt32 size = 0;
  UInt32 used = 0;
  CFStringRef text = nullptr;
  EXPECT_EQ(CMIOObjectGetPropertyDataSize(9999, &kName, 0, nullptr, &size), kCMIOHardwareBadObjectError);
  // The object is known but has no such property, which gives a different status from the unknown
  // object above.
  EXPECT_EQ(CMIOObjectGetPropertyDataSize(kCMIOObjectSystemObject, &kUID, 0, nullptr, &size),
            kCMIOHardwareUnknownPropertyError);
  // Four bytes cannot hold a string reference on a 64-bit platform. The read must refuse and leave
  // `text` null, as checked at the end.
  EXPECT_EQ(CMIOObjectGetPropertyData(device, &kUID, 0, nullptr, 4, &used, &text), kCMIOHardwareBadPropertySizeError);
  EXPECT_EQ(CMIOObjectGetPropertyDataSize(device, nullptr, 0, nullptr, &size), kCMIOHardwareIllegalOperationError);
  EXPECT_EQ(text, nullptr);
}

// Pairs a scripted answer with what the size query and the data read should then return. The two
// calls are judged separately, and `size` and `used` are compared only where the matching status
// is 0. Fields a script leaves unset keep the real answer.
struct ScriptCase {
  const char* name;
  hw::PropertyScript script;
  OSStatus sizeStatus;
  UInt32 size;
  OSStatus dataStatus;
  UInt32 used;
};

class ScriptedListTest : public HardwareTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptedListTest, AnswersAsScriptedAndNeverWritesPastTheBuffer) {
  // Two devices make the real answer 2 x 4 = 8 bytes, the value the unscripted parts of each case
  // expect.
  hw::addDevice("A", "First");
  hw::addDevice("B", "Second");
  const ScriptCase& c = GetParam();
  // Scripted for any scope, so it also answers `kDevices`, which asks in the global scope.
  hw::scriptProperty(kCMIOObjectSystemObject, kCMIOHardwarePropertyDevices, hw::anyScope, c.script);
  UInt32 size = 0;
  EXPECT_EQ(CMIOObjectGetPropertyDataSize(kCMIOObjectSystemObject, &kDevices, 0, nullptr, &size), c.sizeStatus);
  if (c.sizeStatus == 0) {
    EXPECT_EQ(size, c.size);
  }
  // The buffer offered is 8 bytes; a guard word after it must stay as it was.
  CMIOObjectID buffer[3] = {0, 0, 0xDEADBEEF};
  UInt32 used = 0;
  EXPECT_EQ(CMIOObjectGetPropertyData(kCMIOObjectSystemObject, &kDevices, 0, nullptr, 8, &used, buffer), c.dataStatus);
  if (c.dataStatus == 0) {
    EXPECT_EQ(used, c.used);
  }
  // Matters most for "MoreUsedThanOffered": that answer claims 12 bytes for a buffer of 8, and the
  // extra 4 would land on this word if they were really written.
  EXPECT_EQ(buffer[2], 0xDEADBEEF);
}

// "SizeStatus" and "SizeZero" change only the size query, so the data read still delivers 8 bytes.
// "SizeSix" is no multiple of a 4-byte identifier: dividing gives one device with 2 bytes left
// over. "MoreUsedThanOffered" would make a reader that trusts the count see three devices where
// two were delivered.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptedListTest,
    ::testing::Values(
        ScriptCase{"Unscripted", {}, 0, 8, 0, 8}, ScriptCase{"SizeStatus", {.sizeStatus = -50}, -50, 0, 0, 8},
        ScriptCase{"SizeZero", {.size = 0u}, 0, 0, 0, 8}, ScriptCase{"SizeSix", {.size = 6u}, 0, 6, 0, 8},
        ScriptCase{"DataStatus", {.dataStatus = kCMIOHardwareUnspecifiedError}, 0, 8, kCMIOHardwareUnspecifiedError, 0},
        ScriptCase{"MoreUsedThanOffered", {.bytesUsed = 12u}, 0, 8, 0, 12},
        ScriptCase{"NothingUsed", {.bytesUsed = 0u}, 0, 8, 0, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(PropertyReadTest, ExactScopeScriptWinsAndClearingRestoresRealAnswers) {
  const auto [device, stream] = addCamera();
  hw::scriptProperty(device, kCMIODevicePropertyStreams, hw::anyScope, {.sizeStatus = 1});
  hw::scriptProperty(device, kCMIODevicePropertyStreams, kCMIODevicePropertyScopeInput, {.sizeStatus = 2});
  const CMIOObjectPropertyAddress output{kCMIODevicePropertyStreams, kCMIODevicePropertyScopeOutput, 0};
  const CMIOObjectPropertyAddress input{kCMIODevicePropertyStreams, kCMIODevicePropertyScopeInput, 0};
  UInt32 size = 0;
  // The output scope has no script of its own and falls back to the one for any scope, status 1.
  // The input scope has an exact match and gets 2.
  EXPECT_EQ(CMIOObjectGetPropertyDataSize(device, &output, 0, nullptr, &size), 1);
  EXPECT_EQ(CMIOObjectGetPropertyDataSize(device, &input, 0, nullptr, &size), 2);
  hw::clearPropertyScripts();
  // With the scripts cleared, the same input scope lists the camera's stream again.
  EXPECT_EQ(readList(device, kCMIODevicePropertyStreams, kCMIODevicePropertyScopeInput),
            std::vector<CMIOObjectID>{stream});
}

TEST_F(PropertyReadTest, MalformedStringAnswersCarryNoReference) {
  const CMIOObjectID device = hw::addDevice("A", "First");
  for (const hw::PropertyScript& script :
       {hw::PropertyScript{.nullReference = true}, hw::PropertyScript{.bytesUsed = 4u}}) {
    hw::scriptProperty(device, kCMIOObjectPropertyName, hw::anyScope, script);
    // A non-null marker that is never dereferenced. It makes the null check below prove that the
    // call wrote to the slot.
    CFStringRef text = reinterpret_cast<CFStringRef>(&script);
    UInt32 used = 0;
    ASSERT_EQ(CMIOObjectGetPropertyData(device, &kName, 0, nullptr, sizeof(text), &used, &text), 0);
    EXPECT_EQ(text, nullptr);
    // The first script leaves the byte count unset, so the full reference size is reported; the
    // second reports 4.
    EXPECT_EQ(used, script.bytesUsed.value_or(sizeof(text)));
  }
  // The caller got no reference to release, so a string created for either answer would have
  // leaked.
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::String), 0);
}

TEST_F(PropertyReadTest, FaultsFailTheNamedEntryPointWithTheChosenStatus) {
  const auto [device, stream] = addCamera();
  standin::failCall("CMIOObjectGetPropertyDataSize", -1, 1);
  // This name is the beginning of the other one. The size query below still returns -1 and not -2,
  // so faults are matched by the whole name.
  standin::failCall("CMIOObjectGetPropertyData", -2, 1);
  UInt32 size = 0;
  EXPECT_EQ(CMIOObjectGetPropertyDataSize(device, &kName, 0, nullptr, &size), -1);
  // Each fault was set for one call and is now used up, so the real answer returns.
  EXPECT_EQ(CMIOObjectGetPropertyDataSize(device, &kName, 0, nullptr, &size), 0);
  CFStringRef text = nullptr;
  UInt32 used = 0;
  EXPECT_EQ(CMIOObjectGetPropertyData(device, &kName, 0, nullptr, sizeof(text), &used, &text), -2);
  EXPECT_EQ(text, nullptr);
  // The failed read counts as a call, while the two size queries are not counted under this name.
  EXPECT_EQ(standin::callCount("CMIOObjectGetPropertyData"), 1);
}

}  // namespace
}  // namespace hardware_test
