#include "SimulatedSystemLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ipc/transport/RuntimeFolder.h"

namespace standin::ipc {
namespace {

// A holder that is ending (a restart) lets go within this.
constexpr auto kPatience = std::chrono::seconds(2);
constexpr auto kRetryPause = std::chrono::milliseconds(50);

pid_t holderOf(int fd) {
  char text[32] = {};
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  pid_t pid = 0;
  if (got > 0) {
    std::from_chars(text, text + got, pid);
  }
  return pid;
}

}  // namespace

std::optional<pid_t> claimSimulatedSystem() {
  const char* asked = std::getenv("KESTRO_STANDIN_SIMULATED_SYSTEM");
  if (asked == nullptr || asked[0] == '\0') {
    return std::nullopt;
  }
  const auto folder = runtimeSubfolder("extensions");
  if (!folder) {
    return pid_t{0};
  }
  const std::string path = *folder + "/" + std::string(kSimulatedSystemLock);
  // Kept open for the process's life: the lock lasts as long as it.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return pid_t{0};
  }
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      const pid_t holder = holderOf(fd);
      close(fd);
      return holder;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    // The lock holds all the same; only the name of its holder is missing.
  }
  return std::nullopt;
}

}  // namespace standin::ipc
