// This process's connection to one publishing process: its description,
// the devices it publishes as entries of the hardware interface's registry,
// and the traffic of their streams (requests, frames both ways, releases,
// credits). When the publisher goes, its devices leave the registry and
// their streams stop.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>
#include <StandIn/CaptureDevicesControl.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ipc/frames/LentFrames.h"
#include "ipc/frames/MappedBlocks.h"
#include "ipc/transport/Connection.h"

namespace standin::ipc {

class RemoteSinkStream;
class RemoteSourceStream;

class PublisherLink : public std::enable_shared_from_this<PublisherLink> {
 public:
  static constexpr auto kRequestTimeout = std::chrono::seconds(10);

  // Connected and described, or null (the error of a failed connect in
  // `connectError`, 0 when the publisher did not answer).
  static std::shared_ptr<PublisherLink> open(const std::string& endpoint, pid_t pid, int& connectError);
  ~PublisherLink();

  pid_t pid() const { return pid_; }
  bool isAlive() const { return connection_->isAlive(); }

  // Adds the published devices and their streams to the registry, once.
  void registerDevices();
  // Removes them (their streams stop) and ends the connection.
  void unregister();
  std::vector<capturedevices::PublishedDevice> devices() const;

  // For the streams: a start or stop request and its status.
  struct StreamStatus {
    int32_t status;
    uint64_t generation;
  };
  std::optional<StreamStatus> request(MessageType type, uint32_t handle);
  // Sends a sink sample; false when it could not go (the sample is not kept then).
  bool sendFrame(CMSampleBufferRef sample, uint32_t handle);

 private:
  struct Private {};

 public:
  PublisherLink(Private, pid_t pid);

 private:
  struct Device {
    std::string uniqueID;
    std::string name;
    std::vector<WireStream> streams;
  };

  void received(Packet& packet);
  static std::vector<Device> readDescription(const DescriptionMessage& description);

  const pid_t pid_;
  std::shared_ptr<Connection> connection_;
  const std::shared_ptr<LentFrames> lent_ = std::make_shared<LentFrames>();
  std::unique_ptr<MappedBlocks> mapped_;
  std::vector<Device> described_;

  mutable std::mutex mutex_;
  bool registered_ = false;
  std::vector<CMIOObjectID> deviceIDs_;
  std::map<uint32_t, std::weak_ptr<RemoteSinkStream>> sinks_;
  std::map<uint32_t, std::weak_ptr<RemoteSourceStream>> sources_;
};

}  // namespace standin::ipc
