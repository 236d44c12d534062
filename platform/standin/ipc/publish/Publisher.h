// This process's endpoint: once a provider starts being served, a socket in
// the runtime folder's "endpoints" (named after this process) accepts the
// processes that use the served devices, one session each. Peers that run
// as another user are turned away.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipc/transport/FileDescriptor.h"
#include "PeerSession.h"
#include "SessionSlots.h"

namespace kestro {
template <typename T>
class NeverDestroyed;
}  // namespace kestro

namespace standin::ipc {

class Publisher {
 public:
  static constexpr auto kFirstAcceptPause = std::chrono::milliseconds(10);
  static constexpr auto kLongestAcceptPause = std::chrono::milliseconds(500);

  static Publisher& shared();

  // Opens the endpoint, once; later calls change nothing (sessions describe
  // the providers served when each peer asks).
  void serve();
  // The endpoint's path, empty while none is open.
  std::string endpointPath() const;

 private:
  friend class kestro::NeverDestroyed<Publisher>;  // shared() makes the one
  Publisher() = default;
  void accept();
  // Closes connections that have not said Hello by their deadline, and
  // takes places back from those that stream nothing past theirs.
  void closeSilent();

  mutable std::mutex mutex_;
  bool serving_ = false;
  std::string path_;
  FileDescriptor listener_;
  std::thread acceptor_;
  SessionSlots slots_;
  std::map<SessionSlots::Ticket, std::shared_ptr<PeerSession>> sessions_;
  std::map<SessionSlots::Ticket, std::chrono::steady_clock::time_point> helloDue_;
  std::condition_variable helloDueChanged_;
  std::thread closer_;
};

// The file name of a process's endpoint, and the process it names.
std::string endpointFileName(pid_t pid);
std::optional<pid_t> endpointProcess(std::string_view fileName);

}  // namespace standin::ipc
