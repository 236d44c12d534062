/*
 * Runs this process's side of one connection to a publishing process. open() connects, trades a
 * Hello for a description and keeps the devices in it that read well; registerDevices() then
 * enters them in the registry, with streams that are handed only a weak pointer to the link. From
 * then on packets are routed by stream handle: frames to source streams, credits to sink streams,
 * while releases go to the lent frames. Stream requests and sink frames travel the other way on
 * the same connection. The mutex guards the handle maps and the registry IDs.
 */
#include "PublisherLink.h"

#include <unistd.h>

#include "framework/CrossProcessInterface.h"
#include "ipc/transport/SeqPacketSocket.h"
#include "OwnCodeIdentity.h"
#include "RemoteDevices.h"
#include "RemoteSinkStream.h"
#include "RemoteSourceStream.h"

namespace standin::ipc {
namespace {

// A publisher answers a Hello at once; one that does not is skipped.
constexpr auto kHelloTimeout = std::chrono::milliseconds(1500);

}  // namespace

std::shared_ptr<PublisherLink> PublisherLink::open(const std::string& endpoint, pid_t pid, int& connectError) {
  FileDescriptor socket = connectTo(endpoint, connectError);
  if (!socket) {
    return nullptr;
  }
  // From here on a null result comes with error 0, which tells the caller that the connect itself
  // worked and a later step failed.
  connectError = 0;
  // Only a publisher of this user is listened to.
  const auto peer = sameUserPeer(socket.get());
  if (!peer) {
    return nullptr;
  }
  auto link = std::make_shared<PublisherLink>(Private{}, pid);
  // The link owns the objects that keep these callbacks, so a strong pointer in them would be a
  // cycle: the destructor, which closes the connection, would never run.
  std::weak_ptr<PublisherLink> weak = link;
  link->mapped_ = std::make_unique<MappedBlocks>([weak](uint64_t token) {
    if (auto self = weak.lock()) {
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
  handlers.closed = [weak, pid] {
    // A link already being destroyed reports nothing, since lock() fails once its last owner is
    // gone.
    if (weak.lock()) {
      RemoteDevices::shared().publisherEnded(pid);
    }
  };
  link->connection_ = Connection::make(std::move(socket), *peer, std::move(handlers));
  // The mapped blocks must exist by now: a packet may be handled as soon as the connection runs,
  // and received() uses them unchecked.
  link->connection_->start();

  auto hello = makeMessage<HelloMessage>();
  hello.pid = static_cast<int32_t>(getpid());
  const auto identity = ownCodeIdentity();
  hello.signingIdentifier = wireText(identity.signingIdentifier);
  hello.teamIdentifier = wireText(identity.teamIdentifier);
  const auto reply = link->connection_->call(hello, kHelloTimeout);
  // A timeout and a reply of another kind end the same way: no description, so the connection is
  // closed and no link is returned.
  const auto description = reply ? readMessage<DescriptionMessage>(*reply) : std::nullopt;
  if (!description) {
    link->connection_->close();
    return nullptr;
  }
  link->described_ = readDescription(*description);
  return link;
}

PublisherLink::PublisherLink(Private, pid_t pid) : pid_(pid) {}

PublisherLink::~PublisherLink() {
  if (connection_) {
    connection_->close();
  }
}

std::vector<PublisherLink::Device> PublisherLink::readDescription(const DescriptionMessage& description) {
  std::vector<Device> devices;
  // The counts come from the peer, so both loops clamp them to the array sizes; a count of
  // kMaxDevices + 1 reads kMaxDevices entries. A device without a usable ID is skipped, but one
  // left with no streams is kept.
  for (uint32_t index = 0; index < std::min<uint32_t>(description.deviceCount, kMaxDevices); ++index) {
    const WireDevice& wire = description.devices[index];
    auto uniqueID = readWireText(wire.uniqueID);
    auto name = readWireText(wire.name);
    if (!uniqueID || !name || uniqueID->empty()) {
      continue;
    }
    Device device{*uniqueID, *name, {}};
    for (uint32_t stream = 0; stream < std::min<uint32_t>(wire.streamCount, kMaxStreamsPerDevice); ++stream) {
      const WireStream& entry = wire.streams[stream];
      // Names are checked here because registerDevices() reads them again and dereferences the
      // result unchecked.
      if (readWireText(entry.name) &&
          (entry.direction == WireDirection::Source || entry.direction == WireDirection::Sink)) {
        device.streams.push_back(entry);
      }
    }
    devices.push_back(std::move(device));
  }
  return devices;
}

void PublisherLink::registerDevices() {
  std::lock_guard lock(mutex_);
  // The flag is not reset by unregister(), so a link registers its devices once in its life.
  if (registered_) {
    return;
  }
  registered_ = true;
  auto& registry = hardware::DeviceRegistry::shared();
  std::weak_ptr<PublisherLink> weak = weak_from_this();
  for (const Device& device : described_) {
    const CMIOObjectID id = registry.addDevice(device.uniqueID, device.name, hardware::DeviceOrigin::Published);
    deviceIDs_.push_back(id);
    for (const WireStream& entry : device.streams) {
      const std::string name = *readWireText(entry.name);
      const uint32_t handle = entry.handle;
      // As on the platform: the sink stream in the output scope, the source stream in the input scope.
      if (entry.direction == WireDirection::Sink) {
        // The callback captures by reference and fills the handle map, so it relies on running
        // before addStream() returns, under the lock held here.
        registry.addStream(id, name, hardware::StreamScope::Output, [&](CMIOObjectID streamID) {
          auto stream = RemoteSinkStream::make(streamID, weak, handle);
          sinks_[handle] = stream;
          return std::shared_ptr<hardware::HardwareStream>(stream);
        });
      } else {
        registry.addStream(id, name, hardware::StreamScope::Input, [&](CMIOObjectID streamID) {
          auto stream = RemoteSourceStream::make(streamID, weak, handle);
          sources_[handle] = stream;
          return std::shared_ptr<hardware::HardwareStream>(stream);
        });
      }
    }
  }
}

void PublisherLink::unregister() {
  std::vector<CMIOObjectID> devices;
  {
    std::lock_guard lock(mutex_);
    // Taking the list out under the lock means a second call finds it empty and removes no device
    // twice.
    devices.swap(deviceIDs_);
  }
  // Outside our lock: removal stops the streams, which may be in a request.
  for (CMIOObjectID device : devices) {
    hardware::DeviceRegistry::shared().removeDevice(device);
  }
  // Closed only after the removal, so that a stopping stream can still reach the publisher. Lent
  // frames are let go last, as no Release will arrive for them any more.
  connection_->close();
  lent_->releaseAll();
}

std::vector<capturedevices::PublishedDevice> PublisherLink::devices() const {
  std::vector<capturedevices::PublishedDevice> devices;
  for (const Device& device : described_) {
    devices.push_back({device.name, device.uniqueID});
  }
  return devices;
}

std::optional<PublisherLink::StreamStatus> PublisherLink::request(MessageType type, uint32_t handle) {
  auto message = makeMessage<StreamRequestMessage>(type);
  message.stream = handle;
  // Half the wait: the publisher then has the other half to carry it out.
  message.beginByNanoseconds = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(
          (std::chrono::steady_clock::now() + kRequestTimeout / 2).time_since_epoch())
          .count());
  // Nullopt means that no usable answer came in time; a status the publisher did send is passed on
  // whatever its value.
  const auto reply = connection_->call(message, kRequestTimeout);
  const auto status = reply ? readMessage<StatusMessage>(*reply) : std::nullopt;
  if (!status) {
    return std::nullopt;
  }
  return StreamStatus{status->status, status->generation};
}

bool PublisherLink::sendFrame(CMSampleBufferRef sample, uint32_t handle) {
  auto outgoing = lent_->lend(sample, handle, std::nullopt, 0);
  if (!outgoing) {
    return false;
  }
  // A frame that was not sent has a token the publisher never saw, so no Release would come back
  // for it and the loan must be ended here.
  if (!connection_->send(outgoing->message, &outgoing->fd, 1)) {
    lent_->release(outgoing->message.token);
    return false;
  }
  return true;
}

void PublisherLink::received(Packet& packet) {
  const auto type = messageType(packet);
  if (type == MessageType::Frame) {
    auto frame = readMessage<FrameMessage>(packet);
    if (!frame) {
      return;
    }
    FileDescriptor fd = packet.fds.empty() ? FileDescriptor() : std::move(packet.fds.front());
    auto sample = mapped_->wrap(*frame, std::move(fd));
    std::shared_ptr<RemoteSourceStream> stream;
    {
      // The lock covers only the lookup. The strong pointer keeps the stream alive through
      // deliver(), which then runs without holding up other users of the maps; credits below work
      // the same way.
      std::lock_guard lock(mutex_);
      if (auto found = sources_.find(frame->stream); found != sources_.end()) {
        stream = found->second.lock();
      }
    }
    if (stream && sample) {
      stream->deliver(std::move(sample));
    }
  } else if (type == MessageType::Credit) {
    auto credit = readMessage<CreditMessage>(packet);
    std::shared_ptr<RemoteSinkStream> stream;
    if (credit) {
      std::lock_guard lock(mutex_);
      if (auto found = sinks_.find(credit->stream); found != sinks_.end()) {
        stream = found->second.lock();
      }
    }
    // A stream is set only when the credit was readable, so reading its generation needs no
    // further check.
    if (stream) {
      stream->credit(credit->generation);
    }
  } else if (type == MessageType::Release) {
    if (auto release = readMessage<ReleaseMessage>(packet)) {
      // Ends the loan that sendFrame() made, by the token that went out with the frame.
      lent_->release(release->token);
    }
  }
}

}  // namespace standin::ipc
