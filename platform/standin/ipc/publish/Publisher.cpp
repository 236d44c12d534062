#include "Publisher.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "ApplicationPlace.h"
#include "NeverDestroyed.h"
#include "ipc/launch/ExtensionProcess.h"
#include "ipc/transport/RuntimeFolder.h"
#include "ipc/transport/SeqPacketSocket.h"
#include "SimulatedSystemLock.h"

namespace standin::ipc {
namespace {

constexpr std::string_view kEndpointSuffix = ".sock";

// Removed at a normal exit; a process that is killed leaves a file that
// refuses connections, which peers clear away.
char endpointAtExit[4096] = {};
void removeEndpointAtExit() {
  if (endpointAtExit[0] != '\0') {
    unlink(endpointAtExit);
  }
}

// The peer as a process told apart from a later one with its pid, read with
// plain calls (this runs right after an accept, maybe with no descriptor to
// spare: the start time is 0 then).
ProcessKey processKey(pid_t pid) {
  uint64_t startTime = 0;
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[1024];
    const ssize_t got = read(fd, text, sizeof text);
    close(fd);
    if (got > 0) {
      if (const auto stat = readStatLine(std::string_view(text, static_cast<size_t>(got)))) {
        startTime = stat->startTime;
      }
    }
  }
  return ProcessKey(pid, startTime);
}

}  // namespace

std::string endpointFileName(pid_t pid) { return std::to_string(pid) + std::string(kEndpointSuffix); }

std::optional<pid_t> endpointProcess(std::string_view fileName) {
  if (!fileName.ends_with(kEndpointSuffix)) {
    return std::nullopt;
  }
  const std::string_view digits = fileName.substr(0, fileName.size() - kEndpointSuffix.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || pid <= 0) {
    return std::nullopt;
  }
  return pid;
}

Publisher& Publisher::shared() {
  // Never destroyed: sessions and the acceptor run until the process ends.
  static kestro::NeverDestroyed<Publisher> publisher;
  return publisher.get();
}

void Publisher::serve() {
  std::lock_guard lock(mutex_);
  if (serving_) {
    return;
  }
  serving_ = true;
  if (const std::optional<pid_t> holder = claimSimulatedSystem()) {
    const std::string folderPath = runtimeFolderPath();
    std::fprintf(stderr, "kestro stand-in: not publishing: the runtime folder %s has a simulated system already%s\n",
                 folderPath.c_str(), *holder > 0 ? (", run by process " + std::to_string(*holder)).c_str() : "");
    return;
  }
  auto folder = runtimeSubfolder("endpoints");
  if (!folder) {
    return;  // no safe place to publish: this process serves itself only
  }
  path_ = *folder + "/" + endpointFileName(getpid());
  listener_ = listenAt(path_);
  if (!listener_) {
    path_.clear();
    return;
  }
  if (path_.size() < sizeof endpointAtExit) {
    std::memcpy(endpointAtExit, path_.c_str(), path_.size() + 1);
    std::atexit(removeEndpointAtExit);
  }
  acceptor_ = std::thread([this] { accept(); });
  acceptor_.detach();
  closer_ = std::thread([this] { closeSilent(); });
  closer_.detach();
}

std::string Publisher::endpointPath() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void Publisher::accept() {
  auto pause = kFirstAcceptPause;
  while (true) {
    int error = 0;
    FileDescriptor socket = acceptFrom(listener_.get(), error);
    if (!socket) {
      if (!isPassingAcceptError(error)) {
        return;  // the listener is shut down
      }
      // Out of descriptors or memory: try again once some may be free.
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, kLongestAcceptPause);
      continue;
    }
    pause = kFirstAcceptPause;
    const std::optional<pid_t> peer = sameUserPeer(socket.get());
    if (!peer) {
      continue;  // someone else's process: closed unanswered
    }
    std::lock_guard lock(mutex_);
    const std::optional<SessionSlots::Ticket> ticket = slots_.arrive(processKey(*peer));
    if (!ticket) {
      continue;  // full, or this process holds its share: closed unanswered
    }
    PeerSession::Hooks hooks;
    hooks.introduced = [this, ticket = *ticket](const mac::ClientCodeIdentity& identity) {
      std::lock_guard introduceLock(mutex_);
      helloDue_.erase(ticket);
      const bool served =
          slots_.introduce(ticket, mayTakeApplicationPlace(identity), std::chrono::steady_clock::now()).has_value();
      helloDueChanged_.notify_all();  // its place has a deadline now
      return served;
    };
    hooks.streamStarting = [this, ticket = *ticket] {
      std::lock_guard startLock(mutex_);
      return slots_.streamStarting(ticket);
    };
    hooks.streamStopped = [this, ticket = *ticket] {
      std::lock_guard stopLock(mutex_);
      slots_.streamStopped(ticket, std::chrono::steady_clock::now());
      helloDueChanged_.notify_all();
    };
    hooks.ended = [this, ticket = *ticket] {
      std::shared_ptr<PeerSession> ended;  // let go outside the lock
      std::lock_guard endLock(mutex_);
      slots_.leave(ticket);
      helloDue_.erase(ticket);
      if (auto found = sessions_.find(ticket); found != sessions_.end()) {
        ended = std::move(found->second);
        sessions_.erase(found);
      }
    };
    sessions_.emplace(*ticket, PeerSession::start(std::move(socket), *peer, std::move(hooks)));
    helloDue_.emplace(*ticket, std::chrono::steady_clock::now() + SessionSlots::kHelloDeadline);
    helloDueChanged_.notify_all();
  }
}

void Publisher::closeSilent() {
  std::unique_lock lock(mutex_);
  while (true) {
    // Hello deadlines come in the order of the tickets.
    std::optional<std::chrono::steady_clock::time_point> next = slots_.nextDeadline();
    if (!helloDue_.empty() && (!next || helloDue_.begin()->second < *next)) {
      next = helloDue_.begin()->second;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!next) {
      helloDueChanged_.wait(lock);
      continue;
    }
    if (now < *next) {
      helloDueChanged_.wait_until(lock, *next);
      continue;
    }
    // A connection that never says who it is holds a place for nothing.
    while (!helloDue_.empty() && helloDue_.begin()->second <= now) {
      const SessionSlots::Ticket ticket = helloDue_.begin()->first;
      helloDue_.erase(helloDue_.begin());
      if (auto found = sessions_.find(ticket); found != sessions_.end()) {
        found->second->close();
      }
    }
    // Nor does one that streams nothing: it gives its place back, and past
    // the bound on idle connections it goes.
    for (const SessionSlots::Ticket ticket : slots_.expire(now)) {
      if (auto found = sessions_.find(ticket); found != sessions_.end()) {
        found->second->close();
      }
    }
  }
}

}  // namespace standin::ipc
