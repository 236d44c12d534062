#include "Connection.h"
#include "PromptWakeups.h"

#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <string>
#include <system_error>

namespace standin::ipc {
namespace {

bool isReply(MessageType type) { return type == MessageType::Description || type == MessageType::Status; }

std::atomic<void (*)()> readerStartingHook{nullptr};
std::atomic<void (*)()> closeWaitingHook{nullptr};

void runHook(const std::atomic<void (*)()>& hook) {
  if (auto run = hook.load(std::memory_order_acquire)) {
    run();
  }
}

}  // namespace

std::shared_ptr<Connection> Connection::make(FileDescriptor socket, pid_t peer, Handlers handlers) {
  return std::make_shared<Connection>(Private{}, std::move(socket), peer, std::move(handlers));
}

void Connection::start() {
  std::lock_guard lock(readerMutex_);
  if (reader_.joinable()) {
    return;
  }
  try {
    reader_ = std::thread([self = shared_from_this()] {
      runHook(readerStartingHook);
      { std::lock_guard started(self->readerMutex_); }
      self->read();
    });
  } catch (const std::system_error&) {
    // No thread to be had: this connection ends, the process goes on.
    shutdown(socket_.get(), SHUT_RDWR);
    {
      std::lock_guard calls(callsMutex_);
      open_.store(false, std::memory_order_release);
    }
    replied_.notify_all();
  }
}

Connection::Connection(Private, FileDescriptor socket, pid_t peer, Handlers handlers)
    : socket_(std::move(socket)), peer_(peer), handlers_(std::move(handlers)) {}

Connection::~Connection() {
  if (reader_.joinable()) {
    if (reader_.get_id() == std::this_thread::get_id()) {
      reader_.detach();  // the reader let go of the last reference itself
    } else {
      reader_.join();
    }
  }
}

bool Connection::isAlive() const {
  if (!isOpen()) {
    return false;
  }
  pollfd state{socket_.get(), POLLRDHUP, 0};
  return poll(&state, 1, 0) == 0 || (state.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) == 0;
}

void Connection::setTestHooks(TestHooks hooks) {
  readerStartingHook.store(hooks.readerStarting, std::memory_order_release);
  closeWaitingHook.store(hooks.closeWaiting, std::memory_order_release);
}

void Connection::close() {
  shutdown(socket_.get(), SHUT_RDWR);
  bool hasOtherReader = false;
  {
    std::lock_guard lock(readerMutex_);
    hasOtherReader = reader_.joinable() && reader_.get_id() != std::this_thread::get_id();
  }
  runHook(closeWaitingHook);
  if (hasOtherReader) {
    // The reader sees the end at once; the destructor's join is then quick.
    std::unique_lock lock(endedMutex_);
    readerEnded_.wait(lock, [&] { return ended_; });
  }
}

void Connection::abandon() { shutdown(socket_.get(), SHUT_RDWR); }

bool Connection::sendBytes(const void* bytes, size_t size, const int* fds, size_t fdCount, bool dontWait) {
  if (!isOpen()) {
    return false;
  }
  return sendPacket(socket_.get(), bytes, size, fds, fdCount, dontWait);
}

std::optional<Packet> Connection::callBytes(uint64_t request, const void* bytes, size_t size,
                                            std::chrono::milliseconds timeout) {
  {
    std::lock_guard lock(callsMutex_);
    if (!isOpen()) {
      return std::nullopt;
    }
    calls_.emplace(request, std::nullopt);
  }
  const bool sent = sendBytes(bytes, size, nullptr, 0, false);
  std::unique_lock lock(callsMutex_);
  if (sent) {
    replied_.wait_for(lock, timeout, [&] { return calls_.at(request).has_value() || !isOpen(); });
  }
  std::optional<Packet> reply = std::move(calls_.at(request));
  calls_.erase(request);
  return reply;
}

void Connection::read() {
  kestro::preferPromptWakeups();
  Packet packet;
  while (true) {
    const ReceiveResult result = receivePacket(socket_.get(), packet);
    if (result == ReceiveResult::Closed) {
      break;
    }
    const std::string refusal =
        result == ReceiveResult::Malformed
            ? "a message larger than " + std::to_string(kMaxPacketBytes) + " bytes or with descriptors cut off"
            : refusalOf(packet);
    if (!refusal.empty()) {
      // Never ignored: a peer of another version would wait for answers that
      // never come. It sees the end at once; the reason goes to the log.
      std::fprintf(stderr, "kestro stand-in: connection with process %d closed: %s\n", static_cast<int>(peer_),
                   refusal.c_str());
      shutdown(socket_.get(), SHUT_RDWR);
      break;
    }
    const MessageType type = *messageType(packet);
    if (isReply(type)) {
      std::lock_guard lock(callsMutex_);
      auto waiting = calls_.find(messageRequest(packet));
      if (waiting != calls_.end()) {
        waiting->second = std::move(packet);
        packet = Packet{};
        replied_.notify_all();
      }
      continue;
    }
    if (handlers_.message) {
      handlers_.message(packet);
    }
  }
  {
    std::lock_guard lock(callsMutex_);
    open_.store(false, std::memory_order_release);
  }
  replied_.notify_all();
  if (handlers_.closed) {
    handlers_.closed();
  }
  // Nothing of the owner's is called after this.
  handlers_ = {};
  {
    std::lock_guard lock(endedMutex_);
    ended_ = true;
  }
  readerEnded_.notify_all();
}

}  // namespace standin::ipc
