#include "StreamClients.h"

#include <algorithm>

#include "ConsumeRequest.h"
#include "FrameworkError.h"

namespace standin::framework {

StreamClients::StreamClients(std::string streamName, mac::CMIOExtensionStreamDirection direction)
    : streamName_(std::move(streamName)), direction_(direction) {}

void StreamClients::attach(const std::shared_ptr<mac::CMIOExtensionClient>& client,
                           std::weak_ptr<ClientEndpoint> endpoint) {
  std::lock_guard lock(mutex_);
  Record& record = records_[client->impl().clientID];
  record.name = client->impl().name;
  record.client = client;
  record.endpoint = std::move(endpoint);
  record.attached = true;
  record.gone = false;
  std::erase(gone_, client->impl().clientID);
}

void StreamClients::detach(const mac::CMIOExtensionClient& client) {
  Record dropped;  // let go outside the lock
  std::lock_guard lock(mutex_);
  auto found = records_.find(client.impl().clientID);
  if (found == records_.end()) {
    return;
  }
  dropped = std::move(found->second);
  records_.erase(found);
  gone_.push_back(client.impl().clientID);
  if (gone_.size() > kGoneRemembered) {
    gone_.pop_front();
  }
}

void StreamClients::recordAuthorization(const mac::CMIOExtensionClient& client, bool authorized) {
  std::lock_guard lock(mutex_);
  Record& record = records_[client.impl().clientID];
  record.name = client.impl().name;
  record.authorized = authorized;
}

std::optional<bool> StreamClients::authorization(const mac::CMIOExtensionClient& client) const {
  std::lock_guard lock(mutex_);
  auto found = records_.find(client.impl().clientID);
  return found == records_.end() ? std::nullopt : found->second.authorized;
}

bool StreamClients::beginStreaming(const mac::CMIOExtensionClient& client) {
  std::lock_guard lock(mutex_);
  auto found = records_.find(client.impl().clientID);
  if (found == records_.end() || !found->second.attached || found->second.gone || found->second.streaming) {
    return false;
  }
  found->second.streaming = true;
  return true;
}

bool StreamClients::endStreaming(const mac::CMIOExtensionClient& client) {
  std::lock_guard lock(mutex_);
  auto found = records_.find(client.impl().clientID);
  if (found == records_.end() || !found->second.streaming) {
    return false;
  }
  found->second.streaming = false;
  return true;
}

bool StreamClients::isStreaming(const mac::CMIOExtensionClient& client) const {
  std::lock_guard lock(mutex_);
  auto found = records_.find(client.impl().clientID);
  return found != records_.end() && found->second.streaming;
}

std::vector<std::shared_ptr<mac::CMIOExtensionClient>> StreamClients::streamingClients() const {
  std::vector<std::shared_ptr<mac::CMIOExtensionClient>> clients;
  std::lock_guard lock(mutex_);
  for (const auto& [clientID, record] : records_) {
    if (record.streaming && record.client) {
      clients.push_back(record.client);
    }
  }
  return clients;
}

size_t StreamClients::deliver(CMSampleBufferRef sample, uint32_t discontinuity, uint64_t hostTimeInNanoseconds) const {
  if (direction_ != mac::CMIOExtensionStreamDirectionSource) {
    return 0;
  }
  size_t delivered = 0;
  std::lock_guard lock(mutex_);
  const uint64_t sequenceNumber = ++lastSequenceNumber_;
  for (const auto& [clientID, record] : records_) {
    if (!record.streaming) {
      continue;
    }
    if (auto endpoint = record.endpoint.lock()) {
      endpoint->deliverSample(clientID, sample, discontinuity, hostTimeInNanoseconds, sequenceNumber);
      ++delivered;
    }
  }
  return delivered;
}

void StreamClients::route(const std::shared_ptr<ConsumeRequest>& request) const {
  const mac::CMIOExtensionClient& client = *request->client();
  if (direction_ != mac::CMIOExtensionStreamDirectionSink) {
    request->fail(FrameworkErrorCode::NotASinkStream,
                  "\"" + streamName_ + "\" is a source stream; only a sink stream consumes from clients.");
    return;
  }
  std::shared_ptr<ClientEndpoint> endpoint;
  bool streaming = false;
  bool gone = false;
  {
    std::lock_guard lock(mutex_);
    auto found = records_.find(client.impl().clientID);
    if (found != records_.end()) {
      endpoint = found->second.endpoint.lock();
      streaming = found->second.streaming;
      // An endpoint that has expired took its client with it.
      gone = found->second.gone || (found->second.attached && !endpoint);
    } else {
      gone = std::find(gone_.begin(), gone_.end(), client.impl().clientID) != gone_.end();
    }
  }
  if (endpoint) {
    // Outside the lock: the endpoint may complete at once, or re-route later.
    endpoint->answerConsumeRequest(request, streaming);
  } else if (gone) {
    request->fail(FrameworkErrorCode::ClientGone,
                  "Client \"" + client.impl().name + "\" has gone from \"" + streamName_ + "\".");
  } else {
    request->fail(FrameworkErrorCode::ClientNotStreaming,
                  "Client \"" + client.impl().name + "\" has not started \"" + streamName_ + "\".");
  }
}

}  // namespace standin::framework
