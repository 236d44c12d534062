// What the cross-process tests share: a runtime folder of each test's own,
// child processes whose output the test reads line by line, and the
// hardware-interface reads a video program makes.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "programs/HardwareQueries.h"

namespace ipc_test {

using namespace std::chrono_literals;

// Generous: the machine may be loaded and the build instrumented.
inline constexpr auto kPatience = std::chrono::seconds(30);

// A program started with its output on a pipe; killed and reaped at the end.
// One that the test will stop (SIGSTOP) takes a process group of its own: the
// kernel hangs up on a group with a stopped member once the group loses its
// last parent elsewhere in the session (say, the shell that started the run
// in the background ends), and the stopped program would die of it.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               bool ownProcessGroup = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The next line that `wanted` accepts (lines before it are kept in
  // `seen`); nullopt when the output ends or the time runs out.
  std::optional<std::string> waitForLine(const std::function<bool(const std::string&)>& wanted,
                                         std::chrono::milliseconds timeout = kPatience);
  std::optional<std::string> waitForLineStartingWith(const std::string& prefix,
                                                     std::chrono::milliseconds timeout = kPatience);
  // Every line read so far.
  const std::vector<std::string>& seen() const { return seen_; }
  // Sends the signal and waits for the end; the exit status.
  int kill(int signal);
  int wait();

 private:
  std::optional<std::string> nextLine(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int output_ = -1;
  bool reaped_ = false;
  std::string buffered_;
  std::vector<std::string> seen_;
};

// Each test gets a runtime folder of its own, which its children inherit.
class IpcTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::string& runtimeFolder() const { return folder_; }

 private:
  std::string folder_;
  std::optional<std::string> previous_;
};

std::vector<CMIOObjectID> devices();
// The listed device with that unique identifier, once it is listed.
std::optional<CMIOObjectID> waitForDevice(const std::string& uid, std::chrono::milliseconds timeout = kPatience);
bool waitUntilUnlisted(const std::string& uid, std::chrono::milliseconds timeout = kPatience);
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kPatience);

inline constexpr const char* kPublishedUID = "0F0E0D0C-0B0A-0908-0706-050403020100";

}  // namespace ipc_test
