/*
 * Serves one connected process. The connection's handler decodes each packet: hellos, starts and
 * stops are queued on the session's serial queue, while frames and releases are dealt with at
 * once. The client, the stream table and over_ are used on that queue without a lock; what the
 * handler shares with it is the atomic pending_ and the endpoint list behind endpointsMutex_. A
 * Hello has to come first, since it creates the client and the handles that later requests name.
 * When the connection closes, end runs on the same queue and undoes what the requests set up.
 */
#include "PeerSession.h"

#include <CoreMediaIO/CMIOHardware.h>
#include <StandIn/ExtensionClient.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "NeverDestroyed.h"
#include "framework/CrossProcessInterface.h"

namespace standin::ipc {
namespace {

using framework::runOnQueue;

// Read with plain calls, no stream objects: this runs right after an accept
// and must cope with a process that has no descriptor to spare.
std::string clientName(pid_t peer) {
  // The name is cut at the first blank or newline: "my app\n" from pid 42 becomes "my (42)", and a
  // failed open or read gives "process (42)".
  std::string command;
  const int fd = open(("/proc/" + std::to_string(peer) + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[64];
    const ssize_t got = read(fd, text, sizeof text);
    close(fd);
    command.assign(text, got > 0 ? static_cast<size_t>(got) : 0);
    command = command.substr(0, command.find_first_of(" \t\n"));
  }
  return (command.empty() ? std::string("process") : command) + " (" + std::to_string(peer) + ")";
}

// What every peer of this process holds of its frames, together.
const std::shared_ptr<std::atomic<size_t>>& lentToAllPeers() {
  static kestro::NeverDestroyed<std::shared_ptr<std::atomic<size_t>>> count(std::make_shared<std::atomic<size_t>>(0));
  return count.get();
}

// Zero means no deadline. The value is compared with this machine's steady clock, so the sender
// must take it from the same clock.
bool tooLateToBegin(uint64_t beginByNanoseconds) {
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  return beginByNanoseconds != 0 && static_cast<uint64_t>(now) > beginByNanoseconds;
}

}  // namespace

// The session must be owned by a shared_ptr before its callbacks are made, because they hold weak
// references to it. Strong ones would form a cycle, as the session owns the objects that keep the
// callbacks.
std::shared_ptr<PeerSession> PeerSession::start(FileDescriptor socket, pid_t peer, Hooks hooks) {
  auto session = std::make_shared<PeerSession>(Private{}, peer, std::move(hooks));
  std::weak_ptr<PeerSession> weak = session;
  session->mapped_ = std::make_unique<MappedBlocks>([weak](uint64_t token) {
    // The block mapper is made before the connection, hence the check for a connection as well as
    // for a living session.
    if (auto self = weak.lock(); self && self->connection_) {
      auto release = makeMessage<ReleaseMessage>();
      release.token = token;
      self->connection_->post(release);
    }
  });
  Connection::Handlers handlers;
  handlers.message = [weak](Packet& packet) {
    if (auto self = weak.lock()) {
      self->received(packet);
    }
  };
  handlers.closed = [weak] {
    if (auto self = weak.lock()) {
      // Queued behind the requests already waiting, so the teardown does not overlap one of them;
      // the block keeps the session alive until it has run.
      dispatch_async(self->queue_, [self] { self->end(); });
    }
  };
  session->connection_ = Connection::make(std::move(socket), peer, std::move(handlers));
  // Started last, so that connection_ is already set when a handler runs.
  session->connection_->start();
  return session;
}

PeerSession::PeerSession(Private, pid_t peer, Hooks hooks)
    : peer_(peer),
      hooks_(std::move(hooks)),
      queue_(dispatch_queue_create(("com.kestro.standin.peer." + std::to_string(peer)).c_str(), DISPATCH_QUEUE_SERIAL)),
      lent_(std::make_shared<LentFrames>(lentToAllPeers())) {}

PeerSession::~PeerSession() = default;

// Does no clean-up itself: that is left to end, which the closed handler queues.
void PeerSession::close() { connection_->abandon(); }

void PeerSession::received(Packet& packet) {
  const auto type = messageType(packet);
  if (!type) {
    return;
  }
  auto self = shared_from_this();
  switch (*type) {
    case MessageType::Hello:
      // Decoded before it is counted, so a malformed message takes no place among the pending
      // requests. Identity texts that cannot be read become empty and do not refuse the Hello.
      if (auto hello = readMessage<HelloMessage>(packet); hello && admitRequest()) {
        mac::ClientCodeIdentity identity{readWireText(hello->signingIdentifier).value_or(""),
                                         readWireText(hello->teamIdentifier).value_or("")};
        dispatch_async(queue_, [self, request = messageRequest(packet), identity = std::move(identity)] {
          // Given back as the block begins, so pending_ counts requests that wait, not the one
          // being served.
          self->pending_.fetch_sub(1, std::memory_order_relaxed);
          self->describe(request, identity);
        });
      }
      break;
    case MessageType::StartStream:
    case MessageType::StopStream:
      if (auto message = readMessage<StreamRequestMessage>(packet, *type); message && admitRequest()) {
        const bool starting = *type == MessageType::StartStream;
        dispatch_async(queue_, [self, starting, request = message->header.request, handle = message->stream,
                                beginBy = message->beginByNanoseconds] {
          self->pending_.fetch_sub(1, std::memory_order_relaxed);
          // Tested when the request's turn comes, not on arrival, because the wait in the queue
          // may have used up its time. It holds for stops as well as starts.
          if (tooLateToBegin(beginBy)) {
            return;  // its sender has given up and counts it as not done
          }
          starting ? self->startStream(request, handle) : self->stopStream(request, handle);
        });
      }
      break;
    case MessageType::Frame: {
      auto frame = readMessage<FrameMessage>(packet);
      if (!frame) {
        break;
      }
      // Copied out under the lock, so the endpoint stays alive after the lock is released. Before
      // the first Hello the list is null, and no endpoint is found.
      std::shared_ptr<StreamEndpoint> endpoint;
      {
        std::lock_guard lock(endpointsMutex_);
        if (endpoints_ && frame->stream < endpoints_->size()) {
          endpoint = (*endpoints_)[frame->stream];
        }
      }
      FileDescriptor fd = packet.fds.empty() ? FileDescriptor() : std::move(packet.fds.front());
      // Every decoded frame is wrapped, even one whose handle has no endpoint; that sample is
      // dropped on leaving this case.
      auto sample = mapped_->wrap(*frame, std::move(fd));
      if (endpoint && sample) {
        endpoint->hold(std::move(sample));
      }
      break;
    }
    case MessageType::Release:
      if (auto release = readMessage<ReleaseMessage>(packet)) {
        lent_->release(release->token);
      }
      break;
    default:
      break;  // replies and credits are not for a publisher
  }
}

// Counts first and tests the earlier value, so two callers cannot both take the last place. With a
// limit of 8, an earlier value of 7 is admitted and 8 is refused.
bool PeerSession::admitRequest() {
  if (pending_.fetch_add(1, std::memory_order_relaxed) < kMaxPendingRequests) {
    return true;
  }
  // A peer that asks faster than it is answered loses its connection.
  pending_.fetch_sub(1, std::memory_order_relaxed);
  connection_->abandon();
  return false;
}

// The first Hello settles who the client is and which handles exist; each later one is answered
// with a fresh list under the same handles.
void PeerSession::describe(uint64_t request, const mac::ClientCodeIdentity& identity) {
  if (over_) {
    return;
  }
  // One client per connection: a later Hello does not change who it is.
  if (!client_) {
    if (hooks_.introduced && !hooks_.introduced(identity)) {
      // client_ is still null here, so end will take its short path and still call the ended hook.
      over_ = true;  // no place for it: closed unanswered
      connection_->abandon();
      return;
    }
    client_ = standin::framework::makeExtensionClient(clientName(peer_), identity);
  }
  auto description = makeMessage<DescriptionMessage>(request);
  description.pid = static_cast<int32_t>(getpid());
  // Done once, because a handle is an index into streams_ and must keep its meaning. Two devices
  // with two streams each get handles 0 to 3; a stream added afterwards gets none in this session.
  if (!described_) {
    described_ = true;
    for (const auto& provider : framework::ServiceRegistry::shared().all()) {
      for (const auto& device : provider->devices()) {
        for (const auto& stream : device->streams()) {
          const auto handle = static_cast<uint32_t>(streams_.size());
          streams_.push_back({provider, stream, std::make_shared<StreamEndpoint>(handle, connection_, lent_)});
        }
      }
    }
    // A separate list for received, which runs off the queue and so must not read streams_.
    auto endpoints = std::make_shared<std::vector<std::shared_ptr<StreamEndpoint>>>();
    for (const auto& use : streams_) {
      endpoints->push_back(use.endpoint);
    }
    std::lock_guard lock(endpointsMutex_);
    endpoints_ = std::move(endpoints);
  }
  // The devices as they are now, their streams under the handles given first.
  std::shared_ptr<mac::CMIOExtensionDevice> current;
  for (uint32_t handle = 0; handle < streams_.size(); ++handle) {
    auto stream = streams_[handle].stream.lock();
    auto provider = streams_[handle].provider.lock();
    if (!stream || !provider) {
      continue;
    }
    std::shared_ptr<mac::CMIOExtensionDevice> owner;
    // The owner is looked up anew, so a stream whose device has left its provider is not listed.
    for (const auto& device : provider->devices()) {
      for (const auto& candidate : device->streams()) {
        if (candidate == stream) {
          owner = device;
        }
      }
    }
    if (!owner) {
      continue;
    }
    // Handles were given device by device, so a change of owner is enough to open the next wire
    // device.
    if (owner != current) {
      if (description.deviceCount == kMaxDevices) {
        break;
      }
      current = owner;
      WireDevice& wire = description.devices[description.deviceCount++];
      wire.uniqueID = wireText(owner->deviceID() ? owner->deviceID()->UUIDString() : std::string());
      wire.name = wireText(owner->localizedName());
    }
    // current starts as null, so the first stream listed has opened a device and the index is
    // valid.
    WireDevice& wire = description.devices[description.deviceCount - 1];
    if (wire.streamCount == kMaxStreamsPerDevice) {
      continue;
    }
    WireStream& entry = wire.streams[wire.streamCount++];
    entry.name = wireText(stream->localizedName());
    entry.direction =
        stream->direction() == mac::CMIOExtensionStreamDirectionSink ? WireDirection::Sink : WireDirection::Source;
    // The handle, not the position in the list: if stream 1 has gone, the peer sees 0 and 2.
    entry.handle = handle;
  }
  connection_->post(description);
}

void PeerSession::startStream(uint64_t request, uint32_t handle) {
  if (over_) {
    return;
  }
  // Before the first Hello the table is empty, so every handle is refused here. Past this check
  // client_ is set.
  if (handle >= streams_.size()) {
    reply(request, kCMIOHardwareBadStreamError);
    return;
  }
  StreamUse& use = streams_[handle];
  // Asked only for a stream that is not running, so a repeated start does not take a second place.
  if (!use.streaming && hooks_.streamStarting && !hooks_.streamStarting()) {
    reply(request, kCMIOHardwareIllegalOperationError);  // every place is taken
    return;
  }
  const bool wasStreaming = use.streaming;
  uint64_t generation = 0;
  const int32_t status = startSteps(use, generation);
  // Gives back the place taken above when the start failed; after a successful start, stopSteps
  // gives it back.
  if (!wasStreaming && !use.streaming && hooks_.streamStopped) {
    hooks_.streamStopped();
  }
  reply(request, status, generation);
}

void PeerSession::stopStream(uint64_t request, uint32_t handle) {
  if (over_) {
    return;
  }
  if (handle >= streams_.size()) {
    reply(request, kCMIOHardwareBadStreamError);
    return;
  }
  // A stream that is not running is left alone, and the stop is still answered with no error.
  stopSteps(streams_[handle]);
  reply(request, kCMIOHardwareNoError);
}

// Goes from provider to stream to source: connect, attach, authorize, begin, start. A failure
// leaves the connection and attachment made so far in place, for a later attempt to reuse and for
// end to undo. A stream already running reports success and leaves generation at the caller's
// zero.
int32_t PeerSession::startSteps(StreamUse& use, uint64_t& generation) {
  auto stream = use.stream.lock();
  auto provider = use.provider.lock();
  if (!stream || !provider || stream->source() == nullptr) {
    return kCMIOHardwareBadStreamError;
  }
  if (use.streaming) {
    return kCMIOHardwareNoError;
  }
  // A process becomes the provider's client when it first uses a stream.
  if (!isConnectedTo(provider)) {
    if (provider->source() == nullptr || !runOnQueue(framework::providerCallbackQueue(*provider), [&] {
          std::shared_ptr<mac::NSError> error;
          return provider->source()->connectClient(client_, &error);
        })) {
      return kCMIOHardwareIllegalOperationError;
    }
    // Recorded only after the provider accepted, so end disconnects just the providers that were
    // really connected.
    connectedProviders_.push_back(provider);
  }
  const auto& core = framework::streamCore(*stream);
  if (!use.attached) {
    core->clients().attach(client_, use.endpoint);
    use.attached = true;
  }
  const bool authorized =
      runOnQueue(core->callbackQueue(), [&] { return stream->source()->authorizedToStartStreamForClient(client_); });
  // Recorded whether granted or not, before the answer is acted on.
  core->clients().recordAuthorization(*client_, authorized);
  if (!authorized || !core->clients().beginStreaming(*client_)) {
    return kCMIOHardwareIllegalOperationError;
  }
  // Begun before the source is asked to start, so that anything it sends while starting meets an
  // endpoint that has begun.
  generation = use.endpoint->begin();
  const bool started = runOnQueue(core->callbackQueue(), [&] {
    std::shared_ptr<mac::NSError> error;
    return stream->source()->startStreamAndReturnError(&error);
  });
  if (!started) {
    // Undoes the two begin calls above; use.streaming is still false, which tells startStream to
    // give the place back.
    core->clients().endStreaming(*client_);
    use.endpoint->end();
    return kCMIOHardwareUnspecifiedError;
  }
  use.streaming = true;
  return kCMIOHardwareNoError;
}

void PeerSession::stopSteps(StreamUse& use) {
  if (!use.streaming) {
    return;
  }
  // Cleared, and the place returned, before the stream is looked up, so a stream that has since
  // gone does not keep its place. A second call finds nothing to do.
  use.streaming = false;
  if (hooks_.streamStopped) {
    hooks_.streamStopped();
  }
  auto stream = use.stream.lock();
  if (!stream || stream->source() == nullptr) {
    return;
  }
  const auto& core = framework::streamCore(*stream);
  // The client reads no more, whatever the source answers.
  core->clients().endStreaming(*client_);
  use.endpoint->end();
  runOnQueue(core->callbackQueue(), [&] {
    std::shared_ptr<mac::NSError> error;
    return stream->source()->stopStreamAndReturnError(&error);
  });
}

void PeerSession::end() {
  if (!client_) {
    // Never served: nothing was started, attached or lent.
    if (hooks_.ended) {
      hooks_.ended();
    }
    over_ = true;
    return;
  }
  // With a client present, over_ can only have been set by an earlier end, so the teardown runs
  // once.
  if (over_) {
    return;
  }
  over_ = true;
  // As the platform does when a client goes: its streams stop first.
  for (auto& use : streams_) {
    // Stopped while the client is still attached and its providers connected, since the stop steps
    // use both the client and the stream's client list.
    stopSteps(use);
  }
  for (auto& use : streams_) {
    // Also reaches endpoints that stopSteps left open because their stream or its source had gone.
    use.endpoint->end();
    if (auto stream = use.stream.lock(); stream && use.attached) {
      framework::streamCore(*stream)->clients().detach(*client_);
    }
  }
  for (const auto& weak : connectedProviders_) {
    if (auto provider = weak.lock(); provider && provider->source() != nullptr) {
      runOnQueue(framework::providerCallbackQueue(*provider), [&] { provider->source()->disconnectClient(client_); });
    }
  }
  connectedProviders_.clear();
  // After the streams have stopped and the endpoints ended; the connection is closed, so the peer
  // can no longer release these frames itself.
  lent_->releaseAll();
  if (hooks_.ended) {
    hooks_.ended();
  }
}

bool PeerSession::isConnectedTo(const std::shared_ptr<mac::CMIOExtensionProvider>& provider) const {
  for (const auto& weak : connectedProviders_) {
    // A provider that has gone locks to null, which does not match the live one that startSteps
    // passes.
    if (weak.lock() == provider) {
      return true;
    }
  }
  return false;
}

// Carries the request's number back, so that the peer can match the answer to what it asked.
void PeerSession::reply(uint64_t request, int32_t status, uint64_t generation) {
  auto message = makeMessage<StatusMessage>(request);
  message.status = status;
  message.generation = generation;
  connection_->post(message);
}

}  // namespace standin::ipc
