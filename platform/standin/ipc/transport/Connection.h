// One connected socket and the thread that reads it. A reply goes to the
// call that waits for it; every other message goes to the message handler,
// on the reader thread. When the peer goes or close() is called, waiting
// calls fail at once and the closed handler runs once, on the reader thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "Messages.h"
#include "SeqPacketSocket.h"

namespace standin::ipc {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  struct Handlers {
    std::function<void(Packet& packet)> message;
    std::function<void()> closed;
  };

  // Reads nothing until start(). The reader keeps the connection alive until
  // the socket ends, so handlers should hold their owners weakly.
  static std::shared_ptr<Connection> make(FileDescriptor socket, pid_t peer, Handlers handlers);
  void start();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  pid_t peer() const { return peer_; }
  bool isOpen() const { return open_.load(std::memory_order_acquire); }
  // Open, and the peer has not hung up (asked of the socket itself, so a
  // peer that has just died counts as gone before the reader notices).
  bool isAlive() const;

  // One record and the descriptors that ride with it (they stay the caller's).
  // With `dontWait`, a full socket fails the send instead of waiting.
  template <typename Record>
  bool send(const Record& record, const int* fds = nullptr, size_t fdCount = 0, bool dontWait = false) {
    return sendBytes(&record, sizeof record, fds, fdCount, dontWait);
  }

  // Sends without waiting: a peer that does not read its socket loses the
  // connection instead of stalling the sender's thread.
  template <typename Record>
  bool post(const Record& record) {
    if (sendBytes(&record, sizeof record, nullptr, 0, true)) {
      return true;
    }
    abandon();
    return false;
  }

  // Sends the request under a fresh request number and waits for its reply;
  // nullopt when the connection ends or the time runs out first.
  template <typename Record>
  std::optional<Packet> call(Record record, std::chrono::milliseconds timeout) {
    record.header.request = nextRequest_.fetch_add(1, std::memory_order_relaxed);
    return callBytes(record.header.request, &record, sizeof record, timeout);
  }

  // Ends the connection; waits for the reader to finish (its closed handler
  // included) unless called on it. Holds no lock of the reader's meanwhile.
  void close();
  // Ends the connection without waiting for anything: the reader sees the
  // end and the closed handler runs there.
  void abandon();

 private:
  struct Private {};

 public:
  Connection(Private, FileDescriptor socket, pid_t peer, Handlers handlers);

  // For tests: run by every reader before its first step, and by close()
  // just before it waits for the reader; null for none.
  struct TestHooks {
    void (*readerStarting)() = nullptr;
    void (*closeWaiting)() = nullptr;
  };
  static void setTestHooks(TestHooks hooks);

 private:
  bool sendBytes(const void* bytes, size_t size, const int* fds, size_t fdCount, bool dontWait);
  std::optional<Packet> callBytes(uint64_t request, const void* bytes, size_t size, std::chrono::milliseconds timeout);
  void read();

  const FileDescriptor socket_;
  const pid_t peer_;
  Handlers handlers_;
  std::atomic<bool> open_{true};
  std::atomic<uint64_t> nextRequest_{1};
  std::mutex readerMutex_;  // the reader thread's handle, set as it starts
  std::thread reader_;
  // Set as the reader ends, under a lock of its own: close() waits on it,
  // never on a join under readerMutex_, which the reader takes first.
  std::mutex endedMutex_;
  std::condition_variable readerEnded_;
  bool ended_ = false;

  std::mutex callsMutex_;
  std::condition_variable replied_;
  std::map<uint64_t, std::optional<Packet>> calls_;  // waiting calls and their replies
};

}  // namespace standin::ipc
