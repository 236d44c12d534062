#include "Publisher.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "../../../src/framework/ServiceRegistry.h"
#include "../transport/RuntimeFolder.h"
#include "../transport/SeqPacketSocket.h"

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

// Registered when the library loads: starting a service publishes it.
const bool observing = [] {
  framework::ServiceRegistry::shared().setStartObserver(
      [](const std::shared_ptr<mac::CMIOExtensionProvider>&) { Publisher::shared().serve(); });
  return true;
}();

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
  static Publisher* const publisher = new Publisher();
  return *publisher;
}

void Publisher::serve() {
  std::lock_guard lock(mutex_);
  if (serving_) {
    return;
  }
  serving_ = true;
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
    if (sessions_.size() >= kMaxSessions) {
      continue;  // full: the newcomer is closed unanswered, the others keep theirs
    }
    auto holder = std::make_shared<std::weak_ptr<PeerSession>>();
    auto session = PeerSession::start(std::move(socket), *peer, [this, holder] {
      std::shared_ptr<PeerSession> ended;  // let go outside the lock
      std::lock_guard endLock(mutex_);
      auto found = std::find(sessions_.begin(), sessions_.end(), holder->lock());
      if (found != sessions_.end()) {
        ended = std::move(*found);
        sessions_.erase(found);
      }
    });
    *holder = session;
    sessions_.push_back(std::move(session));
  }
}

}  // namespace standin::ipc
