// The devices and streams that the hardware interface lists. Devices come
// from sources (the simulated system today); each source adds and removes its
// own, and the registry hands out identifiers and answers the queries.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>
#include <StandIn/SimulatedSystem.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace standin::hardware {

class SimulatedStream;

struct DeviceRecord {
  std::string uniqueID;
  std::string name;
  std::vector<CMIOObjectID> streams;  // in the order added
};

struct StreamRecord {
  CMIOObjectID device = kCMIOObjectUnknown;
  std::string name;
  StreamScope scope = StreamScope::Output;
  std::shared_ptr<SimulatedStream> stream;
};

enum class ObjectType { None, System, Device, Stream };

class DeviceRegistry {
 public:
  static DeviceRegistry& shared();

  CMIOObjectID addDevice(std::string uniqueID, std::string name);
  // 0 when the device is unknown or the queue cannot be made.
  CMIOObjectID addStream(CMIOObjectID device, std::string name, StreamScope scope, const StreamOptions& options);
  bool removeDevice(CMIOObjectID device);
  bool removeStream(CMIOObjectID stream);
  void removeAll();

  ObjectType typeOf(CMIOObjectID object) const;
  std::vector<CMIOObjectID> devices() const;
  std::optional<DeviceRecord> device(CMIOObjectID device) const;
  std::optional<StreamRecord> stream(CMIOObjectID stream) const;
  std::shared_ptr<SimulatedStream> simulatedStream(CMIOObjectID stream) const;
  // The device's streams in the scope (global: all of them), in the order added.
  std::vector<CMIOObjectID> streams(CMIOObjectID device, CMIOObjectPropertyScope scope) const;

 private:
  DeviceRegistry() = default;

  mutable std::mutex mutex_;
  CMIOObjectID nextID_ = 2;
  std::vector<CMIOObjectID> deviceOrder_;
  std::map<CMIOObjectID, DeviceRecord> devices_;
  std::map<CMIOObjectID, StreamRecord> streams_;
};

}  // namespace standin::hardware
