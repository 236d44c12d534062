#include "NeverDestroyed.h"
#include "ExtensionProcess.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ipc/transport/FileDescriptor.h"
#include "ipc/transport/TrustedPath.h"
#include "keeper/KeeperProtocol.h"

extern char** environ;

namespace standin::ipc {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);
// Generous: the machine may be loaded and the build instrumented.
constexpr auto kKeeperReportLimit = std::chrono::seconds(10);

struct Launched {
  std::mutex mutex;
  std::set<pid_t> pids;
};

Launched& launched() {
  // Never destroyed: requests may end while the process exits.
  static kestro::NeverDestroyed<Launched> children;
  return children.get();
}

// A child of ours seen to have ended is reaped, waiting a moment for its
// exit to complete: it may still be closing its files when it stops running.
void reapEnded(pid_t pid) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    {
      Launched& children = launched();
      std::lock_guard lock(children.mutex);
      if (!children.pids.contains(pid)) {
        return;
      }
      const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
      if (reaped == pid || (reaped < 0 && errno == ECHILD)) {
        children.pids.erase(pid);
        return;
      }
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace

void reapLaunched(pid_t pid) {
  // The children are keepers; each ends after its program, so any that ended is reaped.
  (void)pid;
  Launched& children = launched();
  std::lock_guard lock(children.mutex);
  std::erase_if(children.pids, [](pid_t child) { return waitpid(child, nullptr, WNOHANG) == child; });
}

std::optional<ProcessIdentity> identifyProcess(pid_t pid) {
  if (pid <= 0) {
    return std::nullopt;
  }
  reapLaunched(pid);
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) {
    return std::nullopt;
  }
  const auto stat = readStatLine(line);
  if (!stat || stat->ended) {
    // A child of ours that ended after the reap above is a zombie now: reap it.
    if (stat) {
      reapLaunched(pid);
    }
    return std::nullopt;
  }
  return ProcessIdentity{pid, stat->startTime};
}

bool isRunning(const ProcessIdentity& process) {
  const auto now = identifyProcess(process.pid);
  return now && now->startTime == process.startTime;
}

namespace {

// The keeper lies beside this library, in the build and in the package alike.
TrustedOpening openKeeper() {
  Dl_info library{};
  if (dladdr(reinterpret_cast<void*>(&launchDetached), &library) == 0 || library.dli_fname == nullptr) {
    TrustedOpening none;
    none.refusal = "the stand-in's library cannot be found";
    return none;
  }
  std::string path = std::filesystem::absolute(library.dli_fname).parent_path().string();
  return openTrusted(path + "/" + kKeeperProgram);
}

// The keeper's report: "started <pid>\n<its stat line>" or "failed <errno>".
std::string readReport(int fd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string report;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd waiting{fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return report;
    }
    char chunk[512];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0 || report.size() > 4096) {
      return report;
    }
    report.append(chunk, static_cast<size_t>(got));
  }
}

// Away from 0-4, where the keeper expects them.
FileDescriptor aboveTheStandardOnes(int fd) { return FileDescriptor(fcntl(fd, F_DUPFD_CLOEXEC, 10)); }

}  // namespace

std::optional<LaunchedProgram> launchDetached(int programFile, const std::string& name, const std::string& logPath,
                                              std::string& error) {
  TrustedOpening keeperFile = openKeeper();
  if (!keeperFile.file) {
    error = "the stand-in's " + std::string(kKeeperProgram) + " cannot be used: " + keeperFile.refusal;
    return std::nullopt;
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  FileDescriptor reportRead(report[0]);
  FileDescriptor reportWrite = aboveTheStandardOnes(report[1]);
  close(report[1]);
  FileDescriptor program = aboveTheStandardOnes(programFile);
  if (!reportWrite || !program) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_adddup2(&actions, program.get(), kKeeperProgramFd);
  posix_spawn_file_actions_adddup2(&actions, reportWrite.get(), kKeeperReportFd);
  // Its own session, no signals blocked or ignored that it did not ask for.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string keeperName(kKeeperProgram);
  std::string starter = std::to_string(getpid());
  std::string programName = name;
  char* arguments[] = {keeperName.data(), starter.data(), programName.data(), nullptr};
  // The simulated system lives in this process: the program ends with it (its keeper names itself).
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("KESTRO_STANDIN_STARTER_PID=")) {
      variables.emplace_back(*entry);
    }
  }
  std::vector<char*> environment;
  for (std::string& variable : variables) {
    environment.push_back(variable.data());
  }
  environment.push_back(nullptr);
  // The keeper as it was checked, through its descriptor.
  const std::string keeperPath = "/proc/self/fd/" + std::to_string(keeperFile.file.get());
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, keeperPath.c_str(), &actions, &attributes, arguments, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  reportWrite.reset();
  program.reset();
  if (failed != 0) {
    error = "the stand-in's " + std::string(kKeeperProgram) + " cannot be started: " + std::strerror(failed);
    return std::nullopt;
  }
  {
    Launched& children = launched();
    std::lock_guard lock(children.mutex);
    children.pids.insert(pid);
  }
  // Read at once, while the pid cannot have been reused (it is our unreaped child).
  const auto keeper = identifyProcess(pid);
  const std::string text = readReport(reportRead.get(), kKeeperReportLimit);
  const size_t lineEnd = text.find('\n');
  if (text.starts_with("started ") && lineEnd != std::string::npos) {
    const pid_t started = static_cast<pid_t>(std::strtol(text.c_str() + 8, nullptr, 10));
    const auto stat = readStatLine(std::string_view(text).substr(lineEnd + 1));
    if (keeper && started > 0 && stat && !stat->ended) {
      return LaunchedProgram{{started, stat->startTime}, *keeper};
    }
  }
  if (text.starts_with("failed ")) {
    error = std::strerror(static_cast<int>(std::strtol(text.c_str() + 7, nullptr, 10)));
  } else {
    error = "it ended at once";
  }
  if (keeper) {
    waitUntilGone(*keeper, kKeeperReportLimit);
  }
  return std::nullopt;
}

bool waitUntilGone(const ProcessIdentity& process, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    reapLaunched(process.pid);
    if (!isRunning(process)) {
      reapEnded(process.pid);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

namespace {

// A detached program leads a process group of its own (its session), so
// what it started goes with it. The group's number stays taken while any
// member lives, so once the leader has gone the signal still finds only them.
void signalGroup(pid_t leader, int signal) {
  if (kill(-leader, signal) != 0 && errno == ESRCH) {
    kill(leader, signal);  // not a group leader after all
  }
}

bool groupGone(pid_t leader, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (kill(-leader, 0) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

}  // namespace

bool stopProcess(const ProcessIdentity& process, const std::optional<ProcessIdentity>& keeper,
                 std::chrono::milliseconds grace, std::chrono::milliseconds limit) {
  // Once the program has gone, its keeper ends the rest and goes too.
  auto keeperGone = [&] { return !keeper || waitUntilGone(*keeper, grace + limit); };
  if (!isRunning(process)) {
    // Gone before we came: its number may name someone else's group by now.
    return keeperGone();
  }
  signalGroup(process.pid, SIGTERM);
  if (!waitUntilGone(process, grace)) {
    // Checked again right before, so a reused pid is never signalled.
    if (isRunning(process)) {
      signalGroup(process.pid, SIGKILL);
    }
    if (!waitUntilGone(process, limit)) {
      return false;
    }
  }
  // Helpers that outlive their leader, or would not stop with it.
  if (!groupGone(process.pid, grace)) {
    kill(-process.pid, SIGKILL);
    groupGone(process.pid, limit);
  }
  return keeperGone();
}

}  // namespace standin::ipc
