// The plain rules of the cross-process stand-in: where the runtime folder
// is and what "/Applications/" maps to, which records and names are read,
// and what the system-extension manager decides.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ipc/launch/ActivationRules.h"
#include "ipc/launch/ExtensionProcess.h"
#include "ipc/launch/PropertyList.h"
#include "ipc/publish/Publisher.h"
#include "ipc/transport/Messages.h"
#include "ipc/transport/RuntimeFolder.h"
#include "IpcTestSupport.h"

namespace ipc_test {
namespace {

using standin::ipc::BundleProblem;
using standin::ipc::BundleReading;

// The setting is taken as it stands, while the fallbacks get a name of their own appended. An
// empty setting counts as unset, and a relative runtime folder is passed over. The user number, 7
// here, goes into the name under /tmp because all users share that folder.
TEST(RuntimeFolderRules, TheSettingWinsThenTheUsersRuntimeFolderThenTmp) {
  EXPECT_EQ(standin::ipc::chooseRuntimeFolder("/tmp/mine", "/run/user/7", 7), "/tmp/mine");
  EXPECT_EQ(standin::ipc::chooseRuntimeFolder("", "/run/user/7", 7), "/run/user/7/kestro-standin");
  EXPECT_EQ(standin::ipc::chooseRuntimeFolder(nullptr, "relative", 7), "/tmp/kestro-standin-7");
  EXPECT_EQ(standin::ipc::chooseRuntimeFolder(nullptr, nullptr, 7), "/tmp/kestro-standin-7");
}

TEST(RuntimeFolderRules, OnlyPathsUnderApplicationsAreMapped) {
  struct Case {
    const char* path;
    const char* mapped;
  };
  // The prefix has to match exactly, its closing slash included. A different case, a longer folder
  // name and the bare "/Applications" therefore come back unchanged, while a match gains "/rt" in
  // front and keeps everything after it.
  for (const Case& item :
       {Case{"/Applications/Kestro Live.app", "/rt/Applications/Kestro Live.app"},
        Case{"/Applications/Tools/A.app/Contents", "/rt/Applications/Tools/A.app/Contents"},
        Case{"/applications/A.app", "/applications/A.app"}, Case{"/ApplicationsX/A.app", "/ApplicationsX/A.app"},
        Case{"/Applications", "/Applications"}, Case{"/opt/A.app", "/opt/A.app"}}) {
    EXPECT_EQ(standin::ipc::mapApplicationsPathIn(item.path, "/rt"), item.mapped) << item.path;
  }
}

class RuntimeFolderTest : public IpcTest {};

TEST_F(RuntimeFolderTest, AFolderOthersCanEnterIsTightenedAndALinkIsRefused) {
  // With 0755 the group and others may enter; asking for the folder has to bring it to 0700 as
  // well as return it.
  chmod(runtimeFolder().c_str(), 0755);
  ASSERT_EQ(standin::ipc::runtimeFolder(), runtimeFolder());
  struct stat status {};
  ASSERT_EQ(stat(runtimeFolder().c_str(), &status), 0);
  // The mask drops the file type bits that stat reports along with the permissions.
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  const std::string link = runtimeFolder() + "-link";
  std::filesystem::create_directory_symlink(runtimeFolder(), link);
  // The new value counts from the next call on, so the folder can be switched within one process.
  // TearDown puts the earlier value back.
  setenv("KESTRO_STANDIN_RUNTIME_DIR", link.c_str(), 1);
  EXPECT_FALSE(standin::ipc::runtimeFolder());
  EXPECT_EQ(standin::ipc::runtimeFolderRefusal(), "\"" + link + "\" is a link");
  // The link lies beside the test's folder, so TearDown's removal would not reach it. This removes
  // the link and leaves its target.
  std::filesystem::remove(link);

  // A subfolder that is a link is refused by name.
  setenv("KESTRO_STANDIN_RUNTIME_DIR", runtimeFolder().c_str(), 1);
  // The target is a real directory, so the refusal can only come from the link itself. TearDown
  // later removes the link without following it.
  std::filesystem::create_directory_symlink("/tmp", runtimeFolder() + "/endpoints");
  EXPECT_EQ(standin::ipc::runtimeFolderRefusal("endpoints"), "\"" + runtimeFolder() + "/endpoints\" is a link");
  // No "logs" exists at this point, and an absent subfolder is no reason to refuse.
  EXPECT_EQ(standin::ipc::runtimeFolderRefusal("logs"), std::nullopt);
}

TEST(MessageRules, OnlyWholeRecordsOfTheProtocolAreRead) {
  // The 7 is the request number, which messageRequest reads back from the packet below.
  auto status = standin::ipc::makeMessage<standin::ipc::StatusMessage>(7);
  status.status = 42;
  standin::ipc::Packet packet;
  packet.bytes.resize(sizeof status);
  std::memcpy(packet.bytes.data(), &status, sizeof status);
  ASSERT_TRUE(standin::ipc::readMessage<standin::ipc::StatusMessage>(packet));
  EXPECT_EQ(standin::ipc::readMessage<standin::ipc::StatusMessage>(packet)->status, 42);
  EXPECT_EQ(standin::ipc::messageRequest(packet), 7u);
  EXPECT_FALSE(standin::ipc::readMessage<standin::ipc::CreditMessage>(packet));  // another type

  packet.bytes.pop_back();  // cut short
  EXPECT_FALSE(standin::ipc::readMessage<standin::ipc::StatusMessage>(packet));
  // The packet has its full length again, so the refusal below is not owed to its size.
  packet.bytes.resize(sizeof status);
  packet.bytes[0] = std::byte{0};  // not our magic
  EXPECT_FALSE(standin::ipc::messageType(packet));
}

// refusalOf gives an empty text for a packet that can be read and otherwise the reason, with the
// offending number in it where there is one.
TEST(MessageRules, APacketThatIsNotOneRecordOfThisVersionIsRefusedWithItsReason) {
  namespace wire = standin::ipc;
  // A size below the record's cuts it short, and a larger one leaves extra bytes after it. Taking
  // the smaller of the two keeps memcpy inside both the record and the packet.
  const auto packetOf = [](const auto& record, size_t size) {
    wire::Packet packet;
    packet.bytes.resize(size);
    std::memcpy(packet.bytes.data(), &record, std::min(size, sizeof record));
    return packet;
  };
  // Each variant below changes one header field of this valid request, so the reason given can be
  // traced to that field.
  auto request = wire::makeMessage<wire::StreamRequestMessage>(wire::MessageType::StartStream, 3);
  auto oldVersion = request;
  oldVersion.header.version = 1;
  auto unknown = request;
  unknown.header.type = 99;
  auto foreign = request;
  foreign.header.magic = 0x12345678;
  struct Case {
    wire::Packet packet;
    const char* refusal;  // the start of the reason; empty: read
  };
  // A whole request has 32 bytes: without its 8-byte time it has 24, and with 8 added it has 40.
  // The packet of the old version is short as well, yet the version is the reason expected, so the
  // version has to be judged before the size.
  const Case cases[] = {
      {packetOf(request, sizeof request), ""},
      {packetOf(wire::makeMessage<wire::HelloMessage>(1), sizeof(wire::HelloMessage)), ""},
      {packetOf(wire::makeMessage<wire::FrameMessage>(), sizeof(wire::FrameMessage)), ""},
      // The request of the first version, without its begin-by time.
      {packetOf(oldVersion, sizeof oldVersion - sizeof oldVersion.beginByNanoseconds),
       "a message of protocol version 1 (this process speaks 2)"},
      {packetOf(request, sizeof request - sizeof request.beginByNanoseconds), "a message of type 3 and 24 bytes"},
      {packetOf(request, sizeof request + 8), "a message of type 3 and 40 bytes"},
      {packetOf(unknown, sizeof unknown), "a message of unknown type 99"},
      {packetOf(foreign, sizeof foreign), "a message that is not of this protocol"},
      {packetOf(request, 4), "a message of 4 bytes, shorter than a header"},
  };
  for (const Case& item : cases) {
    const std::string refusal = wire::refusalOf(item.packet);
    EXPECT_EQ(refusal.substr(0, std::strlen(item.refusal)), item.refusal) << refusal;
    // An empty expected text matches the start of any refusal, so the check above would pass even
    // if a good packet were refused. This one requires the refusal to be empty exactly when the
    // case says so.
    EXPECT_EQ(refusal.empty(), item.refusal[0] == '\0') << refusal;
  }
}

TEST(MessageRules, TextsAreTruncatedToFitAndReadOnlyWhenTerminated) {
  const std::string longName(300, 'x');
  // The 300 characters exceed the field, and one place is kept for the terminator, so kMaxText - 1
  // of them come back.
  auto wire = standin::ipc::wireText(longName);
  EXPECT_EQ(standin::ipc::readWireText(wire), std::string(standin::ipc::kMaxText - 1, 'x'));
  // Every place now holds a letter, which leaves no terminator to end the text.
  wire.fill('y');
  EXPECT_FALSE(standin::ipc::readWireText(wire));
}

TEST(NameRules, EndpointFilesNameTheirProcess) {
  EXPECT_EQ(standin::ipc::endpointFileName(123), "123.sock");
  EXPECT_EQ(standin::ipc::endpointProcess("123.sock"), 123);
  // All that precedes ".sock" must be a positive number that fits a process id, and nothing may
  // follow the ending. Zero, a sign, a space and a number that is too large are refused.
  for (const char* name : {"abc.sock", "12.sockx", "-1.sock", ".sock", "0.sock", "12 .sock", "99999999999999.sock"}) {
    EXPECT_FALSE(standin::ipc::endpointProcess(name)) << name;
  }
}

TEST(NameRules, BundleIdentifiersCannotLeaveTheirFolder) {
  for (const char* good : {"com.kestro.live.camera-extension", "a", "A_b-9.c"}) {
    EXPECT_TRUE(standin::ipc::isBundleIdentifier(good)) << good;
  }
  // Single dots between parts are fine, but a leading dot, two in a row, a slash, a space or an
  // empty name is refused, so the name stays a single path component.
  for (const char* bad : {"", ".hidden", "a/b", "a..b", "..", "a b", "com.x/../../etc"}) {
    EXPECT_FALSE(standin::ipc::isBundleIdentifier(bad)) << bad;
  }
}

TEST(ProcessRules, TheStartTimeAndStateAreReadPastAnyCommandName) {
  // Fields 4 to 21, then the start time as field 22.
  const std::string tail = " 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 98765 23";
  // The command name may itself hold spaces and parentheses, so the fields have to be counted from
  // the last ")". Here that gives the state S, then 18 fillers named after their own field
  // numbers, then 98765.
  auto running = standin::ipc::readStatLine("42 (a (b) c) S" + tail);
  ASSERT_TRUE(running);
  EXPECT_EQ(running->startTime, 98765u);
  EXPECT_FALSE(running->ended);
  // Z marks a zombie: it has exited and only waits to be reaped, so it counts as ended although
  // its entry is still there.
  auto zombie = standin::ipc::readStatLine("42 (x) Z" + tail);
  ASSERT_TRUE(zombie);
  EXPECT_TRUE(zombie->ended);
  // The line stops before field 22, so there is no start time to read.
  EXPECT_FALSE(standin::ipc::readStatLine("42 (x) S 1 2"));
  EXPECT_FALSE(standin::ipc::readStatLine("no parentheses"));
  EXPECT_TRUE(standin::ipc::identifyProcess(getpid()));
}

class PropertyListTest : public IpcTest {};

TEST_F(PropertyListTest, StringEntriesSurviveARoundTripAndOtherFilesAreNotRead) {
  const std::string path = runtimeFolder() + "/Info.plist";
  // The second value is full of characters that XML reserves; unless they are escaped on writing
  // and restored on reading, the comparison fails.
  const standin::ipc::PropertyList entries{{"CFBundleVersion", "1.10"}, {"Odd", "a<b & \"c\">"}};
  ASSERT_TRUE(standin::ipc::writePropertyList(path, entries));
  EXPECT_EQ(standin::ipc::readPropertyList(path), entries);

  // This is well-formed XML, so it must be turned away for not being a property list.
  std::ofstream(runtimeFolder() + "/other.plist") << "<html><body/></html>";
  EXPECT_FALSE(standin::ipc::readPropertyList(runtimeFolder() + "/other.plist"));
  EXPECT_FALSE(standin::ipc::readPropertyList(runtimeFolder() + "/missing.plist"));

  // A huge file is not read at all, and a pipe is not waited on.
  const std::string huge = runtimeFolder() + "/huge.plist";
  ASSERT_TRUE(standin::ipc::writePropertyList(huge, entries));
  // The padding comes on top of a valid list, which takes the file over the limit. Only blanks are
  // added, so the size is what rules it out.
  std::ofstream(huge, std::ios::app) << std::string(standin::ipc::kMaxPropertyListBytes, ' ');
  EXPECT_FALSE(standin::ipc::readPropertyList(huge));
  const std::string pipe = runtimeFolder() + "/pipe.plist";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
  // reader that simply opened it would hang the test.
  EXPECT_FALSE(standin::ipc::readPropertyList(pipe));
}

TEST(ActivationRules, DecisionsFollowThePlaceTheBundleAndWhatIsActive) {
  // A reading holds either a bundle with the problem None or no bundle and the problem found.
  const BundleReading found{standin::ipc::ExtensionBundle{"id", "1", "/bin/true", nullptr}, BundleProblem::None, ""};
  const BundleReading missing{std::nullopt, BundleProblem::Missing, "none"};
  const BundleReading invalid{std::nullopt, BundleProblem::Invalid, "no Info.plist"};
  struct Case {
    const char* application;
    const BundleReading* bundle;
    bool active;
    standin::ipc::ActivationStep step;
    // Compared only when the step is Fail; the 0 in the other rows is a filler.
    mac::NSInteger code;
  };
  using Step = standin::ipc::ActivationStep;
  // The last row is active and has an invalid bundle: it fails, so a bad bundle outweighs the
  // question of replacement.
  for (const Case& item : {
           Case{"/Applications/A.app", &found, false, Step::Launch, 0},
           Case{"/Applications/A.app", &found, true, Step::AskReplacement, 0},
           Case{"/Users/me/Downloads/A.app", &found, false, Step::Fail,
                mac::OSSystemExtensionErrorUnsupportedParentBundleLocation},
           Case{"/Applications/A.app", &missing, false, Step::Fail, mac::OSSystemExtensionErrorExtensionNotFound},
           Case{"/Applications/A.app", &invalid, true, Step::Fail, mac::OSSystemExtensionErrorValidationFailed},
       }) {
    const auto decision = standin::ipc::decideActivation("id", item.application, *item.bundle, item.active);
    EXPECT_EQ(decision.step, item.step) << item.application;
    if (item.step == Step::Fail) {
      EXPECT_EQ(decision.failure.code, item.code) << item.application;
      EXPECT_FALSE(decision.failure.description.empty());
    }
  }
  // The bundle passed in is a found one and the place is right, so it is the identifier alone that
  // fails here.
  EXPECT_EQ(standin::ipc::decideActivation("../x", "/Applications/A.app", found, false).failure.code,
            mac::OSSystemExtensionErrorExtensionNotFound);

  EXPECT_EQ(standin::ipc::decideReplacement("id", mac::OSSystemExtensionReplacementActionReplace).step,
            standin::ipc::ReplacementStep::StopThenLaunch);
  EXPECT_EQ(standin::ipc::decideReplacement("id", mac::OSSystemExtensionReplacementActionCancel).failure.code,
            mac::OSSystemExtensionErrorRequestCanceled);

  // An active extension is stopped only for an application in the right place: the same call from
  // "/opt" fails on its location, though the extension is active.
  EXPECT_EQ(standin::ipc::decideDeactivation("id", "/Applications/A.app", true).step,
            standin::ipc::DeactivationStep::Stop);
  EXPECT_EQ(standin::ipc::decideDeactivation("id", "/Applications/A.app", false).failure.code,
            mac::OSSystemExtensionErrorExtensionNotFound);
  EXPECT_EQ(standin::ipc::decideDeactivation("id", "/opt/A.app", true).failure.code,
            mac::OSSystemExtensionErrorUnsupportedParentBundleLocation);
}

}  // namespace
}  // namespace ipc_test
