/*
 * Starts child programs with their standard output on a pipe, hands that output to the test line
 * by line, and points an environment variable at a fresh folder for the length of a test. The
 * variable has to be set before a child is spawned, since the child gets its environment at that
 * moment. Waits for output go through nextLine, which keeps unread text between calls; waits on
 * the device list poll through eventually.
 */
#include "IpcTestSupport.h"

#include <StandIn/SimulatedSystem.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "PollUntil.h"

extern char** environ;

namespace ipc_test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           bool ownProcessGroup) {
  int pipeEnds[2];
  // Both ends close on exec, so the child keeps only the copy that dup2 puts on its standard
  // output.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (ownProcessGroup) {
    // Group 0 stands for a new group numbered after the child's own pid; without the flag below
    // the value is ignored.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  }
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers lead into `words`, which must not grow from here on: that could move the
  // strings.
  std::vector<char*> argv;
  for (auto& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  const int failed = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // With a write end still open here, read would never report the end of output after the child
  // exits.
  close(pipeEnds[1]);
  output_ = pipeEnds[0];
  if (failed != 0) {
    ADD_FAILURE() << "cannot start " << program;
    pid_ = -1;
  }
}

ChildProcess::~ChildProcess() {
  // SIGKILL also ends a stopped child, so the wait inside kill returns.
  if (pid_ > 0 && !reaped_) {
    kill(SIGKILL);
  }
  if (output_ >= 0) {
    close(output_);
  }
}

std::optional<std::string> ChildProcess::nextLine(std::chrono::steady_clock::time_point deadline) {
  while (true) {
    // One read may bring several lines: "a\nb\nc" yields "a", then "b", and "c" stays until its
    // newline comes. Buffered lines are handed out even past the deadline.
    if (auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      seen_.push_back(line);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || output_ < 0) {
      return std::nullopt;
    }
    pollfd ready{output_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      // A timeout or an interrupting signal ends up here; the deadline check above decides whether
      // to go on.
      continue;
    }
    char chunk[4096];
    const ssize_t got = read(output_, chunk, sizeof chunk);
    if (got <= 0) {
      return std::nullopt;
    }
    buffered_.append(chunk, static_cast<size_t>(got));
  }
}

std::optional<std::string> ChildProcess::waitForLine(const std::function<bool(const std::string&)>& wanted,
                                                     std::chrono::milliseconds timeout) {
  // One deadline covers all the lines, so unwanted ones do not extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (auto line = nextLine(deadline)) {
    if (wanted(*line)) {
      return line;
    }
  }
  return std::nullopt;
}

std::optional<std::string> ChildProcess::waitForLineStartingWith(const std::string& prefix,
                                                                 std::chrono::milliseconds timeout) {
  return waitForLine([&](const std::string& line) { return line.rfind(prefix, 0) == 0; }, timeout);
}

int ChildProcess::kill(int signal) {
  // Once reaped, the pid may belong to another process, which must not get the signal.
  if (pid_ <= 0 || reaped_) {
    return -1;
  }
  ::kill(pid_, signal);
  return wait();
}

int ChildProcess::wait() {
  if (pid_ <= 0 || reaped_) {
    return -1;
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  reaped_ = true;
  // This is the raw waitpid status: exit code 1 reads as 256, death by SIGKILL as 9.
  return status;
}

void IpcTest::SetUp() {
  if (const char* current = std::getenv("KESTRO_STANDIN_RUNTIME_DIR")) {
    previous_ = current;
  }
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char folder[] = "/tmp/kestro-ipc-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  folder_ = folder;
  setenv("KESTRO_STANDIN_RUNTIME_DIR", folder_.c_str(), 1);
}

void IpcTest::TearDown() {
  standin::hardware::reset();
  if (previous_) {
    setenv("KESTRO_STANDIN_RUNTIME_DIR", previous_->c_str(), 1);
  } else {
    unsetenv("KESTRO_STANDIN_RUNTIME_DIR");
  }
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
}

std::vector<CMIOObjectID> devices() { return objectList(kCMIOObjectSystemObject, kCMIOHardwarePropertyDevices); }

std::optional<CMIOObjectID> waitForDevice(const std::string& uid, std::chrono::milliseconds timeout) {
  std::optional<CMIOObjectID> found;
  eventually(
      [&] {
        for (CMIOObjectID device : devices()) {
          if (textProperty(device, kCMIODevicePropertyDeviceUID) == uid) {
            found = device;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

bool waitUntilUnlisted(const std::string& uid, std::chrono::milliseconds timeout) {
  return eventually(
      [&] {
        // An empty device list counts as unlisted.
        for (CMIOObjectID device : devices()) {
          if (textProperty(device, kCMIODevicePropertyDeviceUID) == uid) {
            return false;
          }
        }
        return true;
      },
      timeout);
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  return testwaits::pollUntil(condition, timeout, 10ms);
}

}  // namespace ipc_test
