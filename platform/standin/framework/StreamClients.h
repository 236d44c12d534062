// Who uses one stream: each client's endpoint, its last authorization answer
// and whether it streams. Buffers sent go to the clients that stream; consume
// requests go to the client's endpoint.
#pragma once

#include <StandIn/ExtensionClient.h>
#include <mac/CMIOExtension.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ClientEndpoint.h"

namespace standin::framework {

class StreamClients {
 public:
  StreamClients(std::string streamName, mac::CMIOExtensionStreamDirection direction);

  // The endpoint that plays the client from now on.
  void attach(const std::shared_ptr<mac::CMIOExtensionClient>& client, std::weak_ptr<ClientEndpoint> endpoint);
  // The client has gone: it streams no more and its requests fail.
  void detach(const mac::CMIOExtensionClient& client);

  void recordAuthorization(const mac::CMIOExtensionClient& client, bool authorized);
  // The client's last authorization answer, if it ever asked.
  std::optional<bool> authorization(const mac::CMIOExtensionClient& client) const;

  // False when the client is not attached or streams already.
  bool beginStreaming(const mac::CMIOExtensionClient& client);
  // False when the client did not stream.
  bool endStreaming(const mac::CMIOExtensionClient& client);
  bool isStreaming(const mac::CMIOExtensionClient& client) const;
  // The attached clients that stream now, in the order they were made.
  std::vector<std::shared_ptr<mac::CMIOExtensionClient>> streamingClients() const;

  // Hands the buffer, with the stream's next sequence number, to every
  // client that streams; returns how many got it.
  size_t deliver(CMSampleBufferRef sample, uint32_t discontinuity, uint64_t hostTimeInNanoseconds) const;
  // Passes the request to its client's endpoint, or fails it at once.
  void route(const std::shared_ptr<ConsumeRequest>& request) const;

 private:
  struct Record {
    std::string name;
    std::shared_ptr<mac::CMIOExtensionClient> client;
    std::weak_ptr<ClientEndpoint> endpoint;
    std::optional<bool> authorized;
    bool attached = false;
    bool streaming = false;
    bool gone = false;
  };

  const std::string streamName_;
  const mac::CMIOExtensionStreamDirection direction_;
  mutable std::mutex mutex_;
  std::map<uint64_t, Record> records_;
  // Numbered under the lock, so the numbers follow the order of delivery.
  mutable uint64_t lastSequenceNumber_ = 0;
  // Clients that went, most recent last: their records are dropped, so a
  // long-running stream forgets past clients, and only these few are still
  // told apart from clients that never started.
  static constexpr size_t kGoneRemembered = 64;
  std::deque<uint64_t> gone_;
};

}  // namespace standin::framework
