// Requests that no test scripts are carried out for real: an activation
// starts the extension's program from the app bundle under the mapped
// "/Applications/", a deactivation stops it, and the delegate decides about
// replacing an active one.
#include <mac/NSFileManager.h>
#include <StandIn/CrossProcess.h>
#include <StandIn/FoundationControl.h>
#include <StandIn/SystemExtensionsControl.h>
#include <mac/SystemExtensions.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "IpcTestSupport.h"

namespace ipc_test {
namespace {

// Drives system extension requests end to end and checks both the events the delegate receives and
// the processes left behind. A test writes an extension bundle for a chosen program, submits a
// request through the shared manager, and blocks until the delegate has recorded a finish or a
// failure. The events come back as short texts such as "replace 1.0 with 2.0" or "finish 0", so a
// whole outcome is compared as a list of strings. Process ids, the device list and marker files
// then show what really started or stopped. The fixtures build on one another: each test starts
// with a version 1.0 bundle in place and may rewrite it before its first request.
constexpr const char* kIdentifier = "com.example.test-extension";
constexpr const char* kApplication = "/Applications/Test App.app";

// Turns each callback into one line of text under a lock, so the test thread can wait for the
// request's end and read the lines in order. The prefixes "finish" and "fail" are part of the
// contract: note() recognises the end of a request by them.
class Delegate : public mac::NSObject, public mac::OSSystemExtensionRequestDelegate {
 public:
  // Atomic because the test thread sets it while the callback that reads it may run on another
  // thread.
  std::atomic<mac::OSSystemExtensionReplacementAction> answer{mac::OSSystemExtensionReplacementActionReplace};

  mac::OSSystemExtensionReplacementAction requestActionForReplacingExtensionWithExtension(
      const std::shared_ptr<mac::OSSystemExtensionRequest>&,
      const std::shared_ptr<mac::OSSystemExtensionProperties>& existing,
      const std::shared_ptr<mac::OSSystemExtensionProperties>& extension) override {
    note("replace " + existing->bundleVersion().value_or("(none)") + " with " +
         extension->bundleVersion().value_or("(none)"));
    return answer;
  }
  void requestNeedsUserApproval(const std::shared_ptr<mac::OSSystemExtensionRequest>&) override { note("approval"); }
  void requestDidFinishWithResult(const std::shared_ptr<mac::OSSystemExtensionRequest>&,
                                  mac::OSSystemExtensionRequestResult result) override {
    note("finish " + std::to_string(result));
  }
  void requestDidFailWithError(const std::shared_ptr<mac::OSSystemExtensionRequest>&,
                               const std::shared_ptr<mac::NSError>& error) override {
    note("fail " + std::to_string(error->code()) + " " + error->localizedDescription());
  }

  // The events up to and including the request's finish or failure.
  std::vector<std::string> outcome() {
    // If no end arrives within kPatience this returns what has been noted so far, so a stuck
    // request shows up as a failed comparison and not as a hang. Clearing the flag and emptying
    // the list lets the same delegate serve the next request.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kPatience, [&] { return ended_; });
    ended_ = false;
    return std::exchange(events_, {});
  }

 private:
  void note(std::string event) {
    std::lock_guard lock(mutex_);
    // rfind with position 0 tests for a prefix: "finish 0" and "fail 11 ..." end the request,
    // while "replace 1.0 with 2.0" and "approval" leave the waiter asleep.
    ended_ = event.rfind("finish", 0) == 0 || event.rfind("fail", 0) == 0;
    events_.push_back(std::move(event));
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  bool ended_ = false;
};

class ActivationTest : public IpcTest {
 protected:
  // The main bundle path is set to the application that holds the extension, and a publisher
  // bundle is written, so a test that changes nothing can activate at once.
  void SetUp() override {
    IpcTest::SetUp();
    standin::systemextensions::reset();
    standin::foundation::setMainBundlePath(kApplication);
    bundle("1.0", IPC_TEST_PUBLISHER);
  }
  // Some tests end with the extension still active, and a failed assertion can leave one too. It
  // is killed and waited for here, before the state it belongs to is reset.
  void TearDown() override {
    if (auto pid = standin::crossprocess::activeExtensionProcess(kIdentifier)) {
      kill(*pid, SIGKILL);
      waitpid(*pid, nullptr, 0);
    }
    standin::foundation::resetMainBundlePath();
    standin::systemextensions::reset();
    IpcTest::TearDown();
  }

  // Calling it again rewrites the bundle on disk, which is how a test offers a new version while
  // the old program still runs. A failed ASSERT leaves only this helper, not the test that called
  // it.
  void bundle(const std::string& version, const std::string& program) {
    std::string error;
    ASSERT_TRUE(standin::crossprocess::writeExtensionBundle(kApplication, kIdentifier, version, program, error))
        << error;
  }

  // Submits one request and blocks until its outcome is known. The delegate is attached before the
  // request is submitted, so no event can come before there is someone to note it.
  std::vector<std::string> request(standin::systemextensions::RequestKind kind) {
    auto request = kind == standin::systemextensions::RequestKind::activation
                       ? mac::OSSystemExtensionRequest::activationRequestForExtension(kIdentifier, queue)
                       : mac::OSSystemExtensionRequest::deactivationRequestForExtension(kIdentifier, queue);
    request->setDelegate(delegate);
    mac::OSSystemExtensionManager::sharedManager()->submitRequest(request);
    return delegate->outcome();
  }
  std::vector<std::string> activate() { return request(standin::systemextensions::RequestKind::activation); }
  std::vector<std::string> deactivate() { return request(standin::systemextensions::RequestKind::deactivation); }

  // Serial, so callbacks delivered through it run one at a time and are noted in order.
  dispatch_queue_t queue = dispatch_queue_create("test.activation", DISPATCH_QUEUE_SERIAL);
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

// A process that has ended but was not yet waited for still answers signal 0. The non-blocking
// waitpid collects it if it is a child of the test, and the look at its exe link, which a zombie
// no longer has, covers the rest.
bool running(pid_t pid) {
  waitpid(pid, nullptr, WNOHANG);
  return kill(pid, 0) == 0 && std::filesystem::exists("/proc/" + std::to_string(pid) + "/exe");
}

// Looks once and does not wait, unlike waitForDevice, so a false result proves that the device is
// gone at this very moment.
bool listed(const std::string& uid) {
  for (CMIOObjectID device : devices()) {
    if (textProperty(device, kCMIODevicePropertyDeviceUID) == uid) {
      return true;
    }
  }
  return false;
}

TEST_F(ActivationTest, ActivationStartsTheBundledProgramAndDeactivationStopsIt) {
  // The bundle sits in the runtime folder; the app sees it under /Applications.
  const std::string extension =
      std::string(kApplication) + "/Contents/Library/SystemExtensions/" + kIdentifier + ".systemextension";
  EXPECT_TRUE(mac::NSFileManager::defaultManager()->fileExistsAtPath(extension));
  // The mapped path must begin with the runtime folder's own Applications folder, so nothing is
  // written to the real one.
  EXPECT_EQ(standin::crossprocess::mappedPath(extension).rfind(runtimeFolder() + "/Applications/", 0), 0u);

  EXPECT_EQ(activate(), std::vector<std::string>{"finish 0"});
  const auto pid = standin::crossprocess::activeExtensionProcess(kIdentifier);
  ASSERT_TRUE(pid);
  EXPECT_EQ(getsid(*pid), *pid);  // detached, in a session of its own
  EXPECT_TRUE(std::filesystem::exists(runtimeFolder() + "/logs/" + kIdentifier + ".log"));
  EXPECT_TRUE(waitForDevice(kPublishedUID));

  EXPECT_EQ(deactivate(), std::vector<std::string>{"finish 0"});
  // The process id was taken before the deactivation, since afterwards the lookup has none to
  // give.
  EXPECT_FALSE(running(*pid));
  EXPECT_FALSE(listed(kPublishedUID));  // gone by the time the request finished
  EXPECT_FALSE(standin::crossprocess::activeExtensionProcess(kIdentifier));
}

TEST_F(ActivationTest, AnActiveExtensionIsReplacedOnlyWhenTheDelegateSaysSo) {
  ASSERT_EQ(activate(), std::vector<std::string>{"finish 0"});
  const auto first = standin::crossprocess::activeExtensionProcess(kIdentifier);
  ASSERT_TRUE(first);
  // Only the bundle on disk changes here. The program started from 1.0 keeps running, which makes
  // the next activation a replacement.
  bundle("2.0", IPC_TEST_PUBLISHER);

  delegate->answer = mac::OSSystemExtensionReplacementActionCancel;
  auto events = activate();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "replace 1.0 with 2.0");
  // The space after the code keeps a longer number such as 110 from matching.
  EXPECT_EQ(events[1].rfind("fail 11 ", 0), 0u) << events[1];
  // Cancelling must leave the very same process active, not a restarted one.
  EXPECT_EQ(standin::crossprocess::activeExtensionProcess(kIdentifier), first);

  delegate->answer = mac::OSSystemExtensionReplacementActionReplace;
  EXPECT_EQ(activate(), (std::vector<std::string>{"replace 1.0 with 2.0", "finish 0"}));
  const auto second = standin::crossprocess::activeExtensionProcess(kIdentifier);
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
  EXPECT_FALSE(running(*first));
  EXPECT_TRUE(waitForDevice(kPublishedUID));

  // Three activations were submitted since SetUp: the first start, the cancelled replacement and
  // the accepted one. Index 2 is therefore the accepted one, and it was asked exactly once.
  auto answers = standin::systemextensions::submittedRequests();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[2].replacementAnswers, std::vector{mac::OSSystemExtensionReplacementActionReplace});
}

// The platform takes only a bundle that declares itself a system extension.
TEST_F(ActivationTest, ABundleThatIsNotASystemExtensionIsRefused) {
  const std::string info = standin::crossprocess::mappedPath(std::string(kApplication) +
                                                             "/Contents/Library/SystemExtensions/" + kIdentifier +
                                                             ".systemextension/Contents/Info.plist");
  // Two ways to fall short: no package type at all, and the type of an ordinary application.
  for (const char* packageType : {"", "<key>CFBundlePackageType</key><string>APPL</string>"}) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the activation reads it. It replaces the property list that SetUp wrote; the
    // identifier and the executable stay valid, which leaves the package type as the reason for
    // the refusal.
    std::ofstream(info) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        << "<key>CFBundleIdentifier</key><string>" << kIdentifier << "</string>"
                        << "<key>CFBundleExecutable</key><string>"
                        << std::filesystem::path(IPC_TEST_PUBLISHER).filename().string() << "</string>"
                        << packageType << "</dict></plist>\n";
    auto events = activate();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("fail 9 ", 0), 0u) << events[0];
    EXPECT_NE(events[0].find("SYSX"), std::string::npos) << events[0];
    EXPECT_FALSE(standin::crossprocess::activeExtensionProcess(kIdentifier));
  }
}

struct FailureCase {
  const char* name;
  // Where the app claims to run from; the bundle itself stays under kApplication.
  const char* application;
  // When false, the application's Contents folder is removed before the request and program is not
  // looked at.
  bool bundled;
  // Null keeps the publisher that SetUp put into the bundle.
  const char* program;
  standin::systemextensions::RequestKind kind;
  mac::NSInteger code;
};

// Takes its SetUp from ActivationTest, so the test body begins with a working bundle and breaks
// just what its case names.
class ActivationFailureTest : public ActivationTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ActivationFailureTest, FailsWithThePlatformsCode) {
  const FailureCase& failure = GetParam();
  standin::foundation::setMainBundlePath(failure.application);
  if (!failure.bundled) {
    std::filesystem::remove_all(standin::crossprocess::mappedPath(std::string(kApplication) + "/Contents"));
  } else if (failure.program != nullptr) {
    bundle("1.0", failure.program);
  }
  auto events = request(failure.kind);
  ASSERT_EQ(events.size(), 1u);
  // Only the code is compared, as the prefix "fail <code> "; the description after it is free to
  // change.
  EXPECT_EQ(events[0].rfind("fail " + std::to_string(failure.code) + " ", 0), 0u) << events[0];
  EXPECT_FALSE(standin::crossprocess::activeExtensionProcess(kIdentifier));
}

using Kind = standin::systemextensions::RequestKind;
// /bin/false exits at once and so never publishes a device, which gives the failure of a program
// that starts and ends. The last argument names each test after its case; such names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivationFailureTest,
    ::testing::Values(FailureCase{"OutsideApplications", "/opt/Test App.app", true, nullptr, Kind::activation,
                                  mac::OSSystemExtensionErrorUnsupportedParentBundleLocation},
                      FailureCase{"NoExtensionInTheBundle", kApplication, false, nullptr, Kind::activation,
                                  mac::OSSystemExtensionErrorExtensionNotFound},
                      FailureCase{"ProgramEndsAtOnce", kApplication, true, "/bin/false", Kind::activation,
                                  mac::OSSystemExtensionErrorUnknown},
                      FailureCase{"DeactivationWithNoneActive", kApplication, true, nullptr, Kind::deactivation,
                                  mac::OSSystemExtensionErrorExtensionNotFound}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ActivationTest, ARefusedRuntimeFolderFailsActivationAtOnceWithTheCause) {
  // Where the program would publish is a link: it could never be found.
  std::filesystem::create_directory_symlink("/tmp", runtimeFolder() + "/endpoints");
  const auto started = std::chrono::steady_clock::now();
  const auto events = activate();
  // Checked first because back() on an empty list is undefined; the list is empty if no event came
  // in time.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().rfind("fail ", 0), 0u) << events.back();
  EXPECT_NE(events.back().find("endpoints\" is a link"), std::string::npos) << events.back();
  // Shows that the refusal comes from looking at the folder beforehand, not from running into the
  // publishing deadline.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "it waited for an endpoint that could never appear";
  EXPECT_FALSE(standin::crossprocess::activeExtensionProcess(kIdentifier));
}

// A program written into the runtime folder, as the bundle's executable.
std::string script(const std::string& folder, const std::string& name, const std::string& body) {
  const std::string path = folder + "/" + name;
  // The temporary stream closes the file at the end of this statement. Linux refuses to execute a
  // file that is still open for writing.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  // Replaces the mode with exactly 0700: the owner may run it, and group and others may not write
  // to it.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

TEST_F(ActivationTest, AProgramThatNeverPublishesFailsAfterTheDeadlineAndIsStopped) {
  // Shortens the wait for a published device to 1.5 s for this test.
  setenv("KESTRO_STANDIN_PUBLISH_LIMIT_MS", "1500", 1);
  const std::string pidFile = runtimeFolder() + "/silent.pid";
  // The shell writes its own process id and then becomes sleep through exec, which keeps that id.
  // The number in the file is thus the program that must be stopped.
  bundle("1.0", script(runtimeFolder(), "silent.sh", "echo $$ > '" + pidFile + "'\nexec sleep 60\n"));
  const auto events = activate();
  // Removed before the first ASSERT, which would return early and leave the short limit set for
  // later tests.
  unsetenv("KESTRO_STANDIN_PUBLISH_LIMIT_MS");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().rfind("fail ", 0), 0u) << events.back();
  EXPECT_NE(events.back().find("published no camera"), std::string::npos) << events.back();
  EXPECT_FALSE(standin::crossprocess::activeExtensionProcess(kIdentifier));
  pid_t program = 0;
  ASSERT_TRUE(std::ifstream(pidFile) >> program);
  EXPECT_FALSE(running(program));
}

TEST_F(ActivationTest, DeactivationEndsWhatTheProgramStarted) {
  const std::string helperFile = runtimeFolder() + "/helper.pid";
  // The helper's id is written before the exec, and exec keeps the shell's process id, so the
  // helper ends up as a child of the publisher that is activated.
  bundle("1.0", script(runtimeFolder(), "parent.sh",
                       "sleep 60 &\necho $! > '" + helperFile + "'\nexec '" + IPC_TEST_PUBLISHER + "'\n"));
  ASSERT_EQ(activate(), std::vector<std::string>{"finish 0"});
  pid_t helper = 0;
  // The file is opened afresh on each try, because it may not exist yet or may still be empty.
  ASSERT_TRUE(eventually([&] { return (std::ifstream(helperFile) >> helper) && helper > 0; }));
  ASSERT_TRUE(running(helper));
  EXPECT_EQ(deactivate(), std::vector<std::string>{"finish 0"});
  // Allows up to 5 s for the helper to go; LeftBehindTest is stricter and looks only once.
  const bool ended = eventually([&] { return !running(helper); }, 5s);
  EXPECT_TRUE(ended) << "the program's helper outlived the deactivation";
  if (!ended) {
    kill(helper, SIGKILL);
  }
}

// A simulated machine's owner removes the runtime folder once the program
// has gone, while the deactivation may still be clearing up after it.
TEST_F(ActivationTest, ADeactivationMakesNoFolderThatWasRemovedWhileTheProgramStopped) {
  const std::string folder = runtimeFolder();
  // The background subshell ignores SIGTERM so that a polite stop does not end it. It polls until
  // the program's /proc entry is gone or its stat line shows state Z, the zombie state that
  // follows the name in parentheses, and then deletes the runtime folder. The deletion thus falls
  // in the time when the deactivation is still at work.
  bundle("1.0", script(folder, "remover.sh",
                       "leader=$$\n"
                       "(trap '' TERM\n"
                       " while [ -e /proc/$leader ] && ! grep -q ') Z' /proc/$leader/stat; do sleep 0.01; done\n"
                       " rm -rf '" + folder + "') &\n"
                       "exec '" + IPC_TEST_PUBLISHER + "'\n"));
  ASSERT_EQ(activate(), std::vector<std::string>{"finish 0"});
  EXPECT_EQ(deactivate(), std::vector<std::string>{"finish 0"});
  // A log, endpoint or other file written late with its parent folders would bring the folder back
  // and fail here.
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace ipc_test

namespace ipc_test {
namespace {

// Like running(), but without waitpid, so it collects nothing and leaves the exit status to
// whoever started the process.
bool alive(pid_t pid) { return kill(pid, 0) == 0 && std::filesystem::exists("/proc/" + std::to_string(pid) + "/exe"); }

// What the program leaves in a session of its own goes with it, however the
// activation ends.
struct LeftBehindCase {
  const char* name;
  // The word "publish" stands for running the publisher; any other text is used as shell commands
  // as it is.
  const char* then;  // the program's script after it started its helper
  bool activates;    // else the activation fails
};

class LeftBehindTest : public ActivationTest, public ::testing::WithParamInterface<LeftBehindCase> {};

TEST_P(LeftBehindTest, AHelperInASessionOfItsOwnEndsWithTheProgram) {
  const LeftBehindCase& left = GetParam();
  // Matters to the case that never publishes, which would otherwise wait out the usual limit.
  setenv("KESTRO_STANDIN_PUBLISH_LIMIT_MS", "1500", 1);
  const std::string helperFile = runtimeFolder() + "/helper.pid";
  // "exit 1" becomes the script's last line unchanged, while "publish" becomes an exec of the
  // publisher, which needs the path known only at build time.
  const std::string then = std::string(left.then) == "publish" ? "exec '" + std::string(IPC_TEST_PUBLISHER) + "'\n"
                                                               : std::string(left.then) + "\n";
  // A script's background job is not a process group leader, so setsid runs sleep in the same
  // process, without a fork, and $! is the id of the helper itself. In its own session the helper
  // is out of reach of a signal sent to the program's process group.
  bundle("1.0", script(runtimeFolder(), "helped.sh",
                       "setsid sleep 60 </dev/null >/dev/null 2>&1 &\necho $! > '" + helperFile + "'\n" + then));
  const auto events = activate();
  unsetenv("KESTRO_STANDIN_PUBLISH_LIMIT_MS");
  ASSERT_FALSE(events.empty());
  pid_t helper = 0;
  ASSERT_TRUE(eventually([&] { return (std::ifstream(helperFile) >> helper) && helper > 0; }));
  if (left.activates) {
    EXPECT_EQ(events, std::vector<std::string>{"finish 0"});
    const pid_t program = *standin::crossprocess::activeExtensionProcess(kIdentifier);
    // Retried because the helper runs beside the script and may not have entered its new session
    // yet.
    EXPECT_TRUE(eventually([&] { return alive(helper) && getsid(helper) == helper; })) << "not in a session of its own";
    EXPECT_NE(getsid(helper), getsid(program));
    EXPECT_EQ(deactivate(), std::vector<std::string>{"finish 0"});
  } else {
    EXPECT_EQ(events.back().rfind("fail ", 0), 0u) << events.back();
  }
  // Gone by the time the request has ended, not some time later.
  const bool outlived = alive(helper);
  EXPECT_FALSE(outlived) << "the helper outlived the program";
  if (outlived) {
    // Keeps a failed test from leaving a sleep of up to 60 s behind.
    kill(helper, SIGKILL);
  }
}

// Covers the three ways an activation can end: the program exits, the deadline passes, or a
// deactivation follows a success.
INSTANTIATE_TEST_SUITE_P(Cases, LeftBehindTest,
                         ::testing::Values(LeftBehindCase{"EndsAtOnce", "exit 1", false},
                                           LeftBehindCase{"NeverPublishes", "exec sleep 60", false},
                                           LeftBehindCase{"IsDeactivated", "publish", true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The manager's thread that started the program ends when the manager has
// nothing left to do (2 s later): the program lives on.
TEST_F(ActivationTest, TheProgramOutlivesTheThreadThatStartedIt) {
  ASSERT_EQ(activate(), std::vector<std::string>{"finish 0"});
  const auto pid = standin::crossprocess::activeExtensionProcess(kIdentifier);
  ASSERT_TRUE(pid);
  // Longer than the 2 s after which the idle thread ends. On Linux a parent-death signal is tied
  // to the thread that started the child, not to the whole process, so a program bound that way
  // would die here.
  std::this_thread::sleep_for(3s);
  EXPECT_TRUE(alive(*pid));
  EXPECT_EQ(standin::crossprocess::activeExtensionProcess(kIdentifier), pid);
  EXPECT_EQ(deactivate(), std::vector<std::string>{"finish 0"});
}

// A program reached through a folder that someone else could change is never
// started: they could have swapped it. Two levels above the program, as
// an attacker would pick the one nobody looks at.
struct AncestorCase {
  const char* name;
  mode_t topMode;
  bool foreignTop;          // the top folder belongs to another user
  bool throughForeignLink;  // the path to it follows a link another user owns
  const char* refusal;      // nullptr: started
};

class AncestorTest : public ActivationTest, public ::testing::WithParamInterface<AncestorCase> {
 protected:
  void TearDown() override {
    // The parent of top is the temporary folder made for the case, so the script, the link and the
    // marker go with it. A skipped case never set top_, and there is nothing to remove.
    std::filesystem::remove_all(top_.parent_path());
    ActivationTest::TearDown();
  }
  std::filesystem::path top_;
};

TEST_P(AncestorTest, EveryFolderAndLinkOnTheWayToTheProgramIsChecked) {
  const AncestorCase& place = GetParam();
  // Changing the owner of a file to another user needs privileges, so these cases cannot be set up
  // otherwise.
  if ((place.foreignTop || place.throughForeignLink) && geteuid() != 0) {
    GTEST_SKIP() << "only root can give a folder to another user";
  }
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
  // characters.
  char pattern[] = "/tmp/kestro-ancestors-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  top_ = std::filesystem::path(pattern) / "top";
  std::filesystem::create_directories(top_ / "a" / "b");
  // The script touches this file before anything else, so its absence proves that not even the
  // first command ran. It lies beside top, outside the folder whose mode and owner vary.
  const std::string marker = (std::filesystem::path(pattern) / "ran").string();
  const std::string program = script((top_ / "a" / "b").string(), "program.sh",
                                     "touch '" + marker + "'\nexec '" + IPC_TEST_PUBLISHER + "'\n");
  // Set explicitly because the mode of a newly created folder is cut down by the umask: with 022,
  // a wanted 0777 would become 0755.
  ASSERT_EQ(chmod(top_.c_str(), place.topMode), 0);
  ASSERT_EQ(chown(top_.c_str(), place.foreignTop ? 4321 : geteuid(), getegid()), 0);
  std::string reached = program;
  if (place.throughForeignLink) {
    const auto link = std::filesystem::path(pattern) / "link";
    std::filesystem::create_directory_symlink(top_ / "a", link);
    // lchown changes the link itself; chown would follow it and give away the folder it points to.
    // All folders on the way stay with the current user, so only the link can cause the refusal.
    ASSERT_EQ(lchown(link.c_str(), 4321, 4321), 0);
    reached = (link / "b" / "program.sh").string();
  }
  bundle("1.0", reached);
  const auto events = activate();
  ASSERT_EQ(events.size(), 1u);
  if (place.refusal == nullptr) {
    EXPECT_EQ(events[0], "finish 0");
    EXPECT_TRUE(std::filesystem::exists(marker));
    return;
  }
  EXPECT_EQ(events[0].rfind("fail 9 ", 0), 0u) << events[0];
  // The expected text starts with the last part of the path and its closing quote, such as top",
  // so the message must name the offending folder or link and not merely the program.
  EXPECT_NE(events[0].find(place.refusal), std::string::npos) << events[0];
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the program ran";
  EXPECT_FALSE(standin::crossprocess::activeExtensionProcess(kIdentifier));
}

// 0777 and 01777 grant the same write access and differ only in the sticky bit, which stops users
// from renaming or deleting entries that are not theirs. That is why the first is refused and the
// second is started.
INSTANTIATE_TEST_SUITE_P(
    Cases, AncestorTest,
    ::testing::Values(AncestorCase{"OthersMayWrite", 0777, false, false, "top\" may be changed by other users and is not sticky"},
                      AncestorCase{"OwnedByAnotherUser", 0755, true, false, "top\" belongs to another user"},
                      AncestorCase{"ALinkOwnedByAnotherUser", 0755, false, true, "link\" belongs to another user"},
                      AncestorCase{"StickyAsTmpIs", 01777, false, false, nullptr},
                      AncestorCase{"Private", 0700, false, false, nullptr}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace ipc_test
