#include "StarterWatch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>

#include "ipc/publish/Publisher.h"
#include "ipc/transport/RuntimeFolder.h"

namespace standin::ipc {
namespace {

// SIGCONT, because it also wakes a process that is stopped (a test froze
// it): any other signal would wait, pending, for someone to continue it.
// A SIGCONT counts only once the parent is gone, since a test that froze the
// process continues it too.
constexpr int kParentDeathSignal = SIGCONT;
// What a starter that is a keeper sends when its own starter went.
constexpr int kStarterGoneSignal = SIGUSR2;

pid_t watchedStarter = 0;
int wakeWrite = -1;

// Signal context: only looks, and wakes the watcher.
void onParentDeath(int signal, siginfo_t* info, void*) {
  const bool toldByStarter = signal == kStarterGoneSignal && info != nullptr && info->si_code == SI_USER &&
                             info->si_pid == watchedStarter;
  if (toldByStarter || starterGone(watchedStarter, getppid())) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
  }
}

[[noreturn]] void endWithStarter(bool removeRuntime) {
  const std::string endpoint = Publisher::shared().endpointPath();
  if (!endpoint.empty()) {
    unlink(endpoint.c_str());
  }
  if (removeRuntime) {
    // Only the folder as the stand-in accepts it: ours, and a real folder.
    if (auto folder = runtimeFolder(Making::ReadOnly)) {
      std::error_code ignored;
      std::filesystem::remove_all(*folder, ignored);
    }
  }
  _exit(0);
}

// Set up as the library loads, before the program's own code runs: the
// extension program and the readers that a starter runs.
const bool watching = [] {
  watchStarter();
  return true;
}();

}  // namespace

std::optional<pid_t> starterFromText(const char* text) {
  if (text == nullptr) {
    return std::nullopt;
  }
  const std::string_view digits(text);
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || pid <= 1) {
    return std::nullopt;
  }
  return pid;
}

void watchStarter() {
  static std::once_flag once;
  std::call_once(once, [] {
    const auto starter = starterFromText(std::getenv("KESTRO_STANDIN_STARTER_PID"));
    if (!starter) {
      return;
    }
    const char* owned = std::getenv("KESTRO_STANDIN_RUNTIME_OWNED_BY_STARTER");
    const bool removeRuntime = owned != nullptr && std::strcmp(owned, "1") == 0;
    // Meant for this process only, not for any it starts.
    unsetenv("KESTRO_STANDIN_STARTER_PID");
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0) {
      return;
    }
    watchedStarter = *starter;
    wakeWrite = wake[1];
    std::thread([read = wake[0], removeRuntime] {
      char byte = 0;
      while (::read(read, &byte, 1) < 0 && errno == EINTR) {
      }
      endWithStarter(removeRuntime);
    }).detach();
    struct sigaction action {};
    action.sa_sigaction = onParentDeath;
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(kParentDeathSignal, &action, nullptr);
    sigaction(kStarterGoneSignal, &action, nullptr);
    prctl(PR_SET_PDEATHSIG, kParentDeathSignal);
    // The starter may have gone before the signal was asked for.
    onParentDeath(0, nullptr, nullptr);
  });
}

}  // namespace standin::ipc
