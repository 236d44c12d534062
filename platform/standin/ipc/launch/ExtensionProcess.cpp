#include "NeverDestroyed.h"
#include "ExtensionProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace standin::ipc {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);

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
  Launched& children = launched();
  std::lock_guard lock(children.mutex);
  if (children.pids.contains(pid) && waitpid(pid, nullptr, WNOHANG) == pid) {
    children.pids.erase(pid);
  }
}

std::optional<StatFields> readStatLine(std::string_view line) {
  // "pid (command) state ppid ..."; the command may hold spaces and parentheses.
  const size_t close = line.rfind(')');
  if (close == std::string_view::npos || close + 2 >= line.size()) {
    return std::nullopt;
  }
  std::istringstream fields{std::string(line.substr(close + 2))};
  std::string field;
  StatFields stat;
  // Field 3 is the state, field 22 the start time.
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 3) {
      stat.ended = field == "Z" || field == "X" || field == "x";
    } else if (number == 22) {
      const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), stat.startTime);
      if (error != std::errc() || end != field.data() + field.size()) {
        return std::nullopt;
      }
      return stat;
    }
  }
  return std::nullopt;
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

std::optional<ProcessIdentity> launchDetached(const std::string& program, const std::string& logPath,
                                              std::string& error) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // Its own session, no signals blocked or ignored that it did not ask for.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char> name(program.begin(), program.end());
  name.push_back('\0');
  char* arguments[] = {name.data(), nullptr};
  // The simulated system lives in this process: the program ends with it.
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("KESTRO_STANDIN_STARTER_PID=")) {
      variables.emplace_back(*entry);
    }
  }
  variables.push_back("KESTRO_STANDIN_STARTER_PID=" + std::to_string(getpid()));
  std::vector<char*> environment;
  for (std::string& variable : variables) {
    environment.push_back(variable.data());
  }
  environment.push_back(nullptr);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    error = std::strerror(failed);
    return std::nullopt;
  }
  {
    Launched& children = launched();
    std::lock_guard lock(children.mutex);
    children.pids.insert(pid);
  }
  // Read at once, while the pid cannot have been reused (it is our unreaped child).
  auto identity = identifyProcess(pid);
  if (!identity) {
    reapLaunched(pid);
    error = "it ended at once";
    return std::nullopt;
  }
  return identity;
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

bool stopProcess(const ProcessIdentity& process, std::chrono::milliseconds grace, std::chrono::milliseconds limit) {
  if (!isRunning(process)) {
    // Gone before we came: its number may name someone else's group by now.
    reapEnded(process.pid);
    return true;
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
  return true;
}

}  // namespace standin::ipc
