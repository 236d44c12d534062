// One process that connected to this process's endpoint, as the framework
// sees it: one client of the served providers. It answers the peer's Hello
// with the devices and their streams, starts and stops streams for it the
// way the platform does (connect, authorize, then start, on framework
// queues), takes in its sink frames and sends it what source streams send.
// When the peer goes, its streams are stopped, the client is detached and
// disconnected, and every frame lent to it is let go.
#pragma once

#include <mac/CMIOExtension.h>
#include <dispatch/dispatch.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "ipc/frames/LentFrames.h"
#include "ipc/frames/MappedBlocks.h"
#include "ipc/transport/Connection.h"
#include "StreamEndpoint.h"

namespace standin::ipc {

class PeerSession : public std::enable_shared_from_this<PeerSession> {
 public:
  // Requests of one peer waiting to be answered; a well-behaved peer waits
  // for each reply, so more than this is a peer that floods.
  static constexpr int kMaxPendingRequests = 8;

  struct Hooks {
    // At the first Hello: whether the peer may be served (false closes it).
    std::function<bool(const mac::ClientCodeIdentity& identity)> introduced;
    // A stream of the peer's is about to start: false refuses it (no place
    // free). Each true is followed by one streamStopped, when it stops or fails.
    std::function<bool()> streamStarting;
    std::function<void()> streamStopped;
    // Once, after the peer has gone.
    std::function<void()> ended;
  };
  // Serves the peer until it goes.
  static std::shared_ptr<PeerSession> start(FileDescriptor socket, pid_t peer, Hooks hooks);
  ~PeerSession();
  // Ends the connection; `ended` follows once the session has wound up.
  void close();

 private:
  struct Private {};

 public:
  PeerSession(Private, pid_t peer, Hooks hooks);

 private:
  struct StreamUse {
    std::weak_ptr<mac::CMIOExtensionProvider> provider;
    std::weak_ptr<mac::CMIOExtensionStream> stream;
    std::shared_ptr<StreamEndpoint> endpoint;
    bool attached = false;
    bool streaming = false;
  };

  void received(Packet& packet);  // on the reader thread
  bool admitRequest();
  // On the session's queue, one at a time.
  void describe(uint64_t request, const mac::ClientCodeIdentity& identity);
  void startStream(uint64_t request, uint32_t handle);
  void stopStream(uint64_t request, uint32_t handle);
  void end();

  int32_t startSteps(StreamUse& use, uint64_t& generation);
  void stopSteps(StreamUse& use);
  void reply(uint64_t request, int32_t status, uint64_t generation = 0);
  bool isConnectedTo(const std::shared_ptr<mac::CMIOExtensionProvider>& provider) const;

  const pid_t peer_;
  const Hooks hooks_;
  const dispatch_queue_t queue_;
  // Made at the first Hello, with the identity the peer's connection carries.
  std::shared_ptr<mac::CMIOExtensionClient> client_;
  const std::shared_ptr<LentFrames> lent_;
  std::shared_ptr<Connection> connection_;
  std::unique_ptr<MappedBlocks> mapped_;
  std::atomic<int> pending_{0};

  // Used on the session's queue only; the reader reads `endpoints_` once
  // the Hello has been answered (set before the reply goes out).
  bool described_ = false;
  bool over_ = false;
  std::vector<std::weak_ptr<mac::CMIOExtensionProvider>> connectedProviders_;
  std::vector<StreamUse> streams_;
  std::shared_ptr<const std::vector<std::shared_ptr<StreamEndpoint>>> endpoints_;
  std::mutex endpointsMutex_;
};

}  // namespace standin::ipc
