#include "Publisher.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "NeverDestroyed.h"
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
    const std::optional<SessionSlots::Ticket> ticket = slots_.arrive(*peer);
    if (!ticket) {
      continue;  // full, or this process holds its share: closed unanswered
    }
    PeerSession::Hooks hooks;
    hooks.introduced = [this, ticket = *ticket](const mac::ClientCodeIdentity& identity) {
      std::lock_guard introduceLock(mutex_);
      const bool identified = !identity.signingIdentifier.empty() && !identity.teamIdentifier.empty();
      helloDue_.erase(ticket);
      return slots_.introduce(ticket, identified).has_value();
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
    if (helloDue_.empty()) {
      helloDueChanged_.wait(lock);
      continue;
    }
    // Deadlines come in the order of the tickets.
    const auto [ticket, due] = *helloDue_.begin();
    if (std::chrono::steady_clock::now() < due) {
      helloDueChanged_.wait_until(lock, due);
      continue;
    }
    // A connection that never says who it is holds a place for nothing.
    helloDue_.erase(helloDue_.begin());
    if (auto found = sessions_.find(ticket); found != sessions_.end()) {
      found->second->close();
    }
  }
}

}  // namespace standin::ipc
