// The keeper of one extension program: the program's parent and the
// subreaper of everything it starts, so that nothing it leaves behind (a
// helper in a session of its own included) outlives it. When the program
// ends, what is left gets SIGTERM, then SIGKILL after a grace period, and the
// keeper goes once nothing is left. When the starter goes, the program is told
// as a program is told that its starter went (SIGUSR2 from its parent, then
// SIGCONT in case it is stopped; StarterWatch.h); SIGTERM, SIGINT or SIGHUP to the keeper is passed on to the
// program's group as SIGTERM.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ipc/launch/ProcessStat.h"
#include "ipc/launch/keeper/KeeperProtocol.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using standin::ipc::kKeeperProgramFd;
using standin::ipc::kKeeperReportFd;

constexpr auto kGrace = std::chrono::seconds(2);
// Linux sends it when the starter's thread that started us ends, not only the
// starter: it only makes the keeper look whether its parent is still there.
constexpr int kParentDeathSignal = SIGUSR1;
constexpr auto kKillRound = std::chrono::milliseconds(50);

std::string readFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  if (fd < 0) {
    return text;
  }
  char chunk[1024];
  ssize_t got = 0;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) {
    text.append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

void writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return;
    }
    done += static_cast<size_t>(put);
  }
}

// Everything below this process, from the parents every process names.
std::vector<pid_t> descendants() {
  std::multimap<pid_t, pid_t> children;
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (pid <= 0 || *end != '\0') {
        continue;
      }
      if (auto stat = standin::ipc::readStatLine(readFile("/proc/" + std::string(entry->d_name) + "/stat"))) {
        children.emplace(stat->parent, static_cast<pid_t>(pid));
      }
    }
    closedir(proc);
  }
  std::vector<pid_t> found;
  std::vector<pid_t> parents{getpid()};
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      found.push_back(it->second);
      parents.push_back(it->second);
    }
  }
  return found;
}

void signalDescendants(int signal) {
  for (pid_t pid : descendants()) {
    kill(pid, signal);
  }
}

[[noreturn]] void runProgram(const char* name, const sigset_t& mask, int failure) {
  close(kKeeperReportFd);
  setsid();
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  char* arguments[] = {const_cast<char*>(name), nullptr};
  fcntl(kKeeperProgramFd, F_SETFD, FD_CLOEXEC);
  execveat(kKeeperProgramFd, "", arguments, environ, AT_EMPTY_PATH);
  if (errno == ENOENT) {
    // A script: its interpreter reads it through the descriptor, so it stays open.
    fcntl(kKeeperProgramFd, F_SETFD, 0);
    execveat(kKeeperProgramFd, "", arguments, environ, AT_EMPTY_PATH);
  }
  const int error = errno;
  [[maybe_unused]] const ssize_t written = write(failure, &error, sizeof error);
  _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    return 2;
  }
  const pid_t starter = static_cast<pid_t>(std::strtol(argv[1], nullptr, 10));
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  // Started through its descriptor, it would be listed by that number.
  prctl(PR_SET_NAME, "kestro-keeper");
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  prctl(PR_SET_PDEATHSIG, kParentDeathSignal);
  if (getppid() != starter) {
    writeAll(kKeeperReportFd, "failed " + std::to_string(ESRCH));
    return 1;
  }
  // The program ends with its starter, which is this keeper.
  setenv("KESTRO_STANDIN_STARTER_PID", std::to_string(getpid()).c_str(), 1);
  int failure[2];
  if (pipe2(failure, O_CLOEXEC) != 0) {
    writeAll(kKeeperReportFd, "failed " + std::to_string(errno));
    return 1;
  }
  const pid_t program = fork();
  if (program == 0) {
    close(failure[0]);
    runProgram(argv[2], before, failure[1]);
  }
  close(failure[1]);
  close(kKeeperProgramFd);
  if (program < 0) {
    writeAll(kKeeperReportFd, "failed " + std::to_string(errno));
    return 1;
  }
  // Read while it is our unreaped child, so the pid names it.
  const std::string stat = readFile("/proc/" + std::to_string(program) + "/stat");
  int error = 0;
  const bool execFailed = read(failure[0], &error, sizeof error) == static_cast<ssize_t>(sizeof error);
  close(failure[0]);
  writeAll(kKeeperReportFd, execFailed ? "failed " + std::to_string(error)
                                       : "started " + std::to_string(program) + "\n" + stat);
  close(kKeeperReportFd);

  bool programRunning = true;
  bool starterTold = false;
  std::optional<Clock::time_point> killProgramAt;  // it was asked to end and may not
  std::optional<Clock::time_point> killRestAt;     // it ended; what is left gets this long
  sigset_t wanted;
  sigemptyset(&wanted);
  for (int signal : {SIGCHLD, kParentDeathSignal, SIGHUP, SIGTERM, SIGINT}) {
    sigaddset(&wanted, signal);
  }
  while (true) {
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(-1, &status, WNOHANG)) > 0) {
      if (ended == program && programRunning) {
        programRunning = false;
        killRestAt = Clock::now() + kGrace;
        signalDescendants(SIGTERM);
      }
    }
    if (ended < 0 && errno == ECHILD) {
      return 0;  // the program and all it started have gone
    }
    const auto now = Clock::now();
    if (programRunning && !starterTold && getppid() != starter) {
      starterTold = true;
      kill(program, SIGUSR2);
      kill(program, SIGCONT);  // a stopped program takes it only once continued
      killProgramAt = now + kGrace;
    }
    if (programRunning && killProgramAt && now >= *killProgramAt) {
      kill(-program, SIGKILL);
      kill(program, SIGKILL);
    }
    if (!programRunning && now >= *killRestAt) {
      signalDescendants(SIGKILL);
    }
    std::optional<Clock::time_point> next = programRunning ? killProgramAt : killRestAt;
    if (next && now >= *next) {
      next = now + kKillRound;
    }
    siginfo_t info{};
    int got = 0;
    if (next) {
      const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(*next - now);
      timespec timeout{static_cast<time_t>(wait.count() / 1'000'000'000), static_cast<long>(wait.count() % 1'000'000'000)};
      got = sigtimedwait(&wanted, &info, &timeout);
    } else {
      got = sigwaitinfo(&wanted, &info);
    }
    if ((got == SIGTERM || got == SIGINT || got == SIGHUP) && programRunning && getppid() == starter) {
      kill(-program, SIGTERM);
      if (!killProgramAt) {
        killProgramAt = Clock::now() + kGrace;
      }
    }
  }
}
