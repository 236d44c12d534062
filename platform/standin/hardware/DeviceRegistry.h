// The devices and streams that the hardware interface lists. Devices come
// from two sources: the simulated system that tests arrange, and the devices
// that other processes publish (which the cross-process part is asked to look
// for again before the registry lists the devices). Each source adds
// and removes its own; the registry hands out identifiers and answers the
// queries.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>
#include <StandIn/SimulatedSystem.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestro {
template <typename T>
class NeverDestroyed;
}  // namespace kestro

namespace standin::hardware {

class HardwareStream;
class SimulatedStream;

enum class DeviceOrigin { Simulated, Published };

struct DeviceRecord {
  std::string uniqueID;
  std::string name;
  std::vector<CMIOObjectID> streams;  // in the order added
  DeviceOrigin origin = DeviceOrigin::Simulated;
};

struct StreamRecord {
  CMIOObjectID device = kCMIOObjectUnknown;
  std::string name;
  StreamScope scope = StreamScope::Output;
  std::shared_ptr<HardwareStream> stream;
};

enum class ObjectType { None, System, Device, Stream };

class DeviceRegistry {
 public:
  static DeviceRegistry& shared();

  CMIOObjectID addDevice(std::string uniqueID, std::string name, DeviceOrigin origin = DeviceOrigin::Simulated);
  // 0 when the device is unknown or the queue cannot be made.
  CMIOObjectID addStream(CMIOObjectID device, std::string name, StreamScope scope, const StreamOptions& options);
  // A stream made by `make` for its new identifier; 0 when the device is
  // unknown or `make` gives nothing.
  CMIOObjectID addStream(CMIOObjectID device, std::string name, StreamScope scope,
                         const std::function<std::shared_ptr<HardwareStream>(CMIOObjectID)>& make);
  bool removeDevice(CMIOObjectID device);
  bool removeStream(CMIOObjectID stream);
  // Every simulated device; published ones stay while their process does.
  void removeAll();

  ObjectType typeOf(CMIOObjectID object) const;
  std::vector<CMIOObjectID> devices() const;
  std::optional<DeviceRecord> device(CMIOObjectID device) const;
  std::optional<StreamRecord> stream(CMIOObjectID stream) const;
  std::shared_ptr<SimulatedStream> simulatedStream(CMIOObjectID stream) const;
  // The device's streams in the scope (global: all of them), in the order added.
  std::vector<CMIOObjectID> streams(CMIOObjectID device, CMIOObjectPropertyScope scope) const;

 private:
  friend class kestro::NeverDestroyed<DeviceRegistry>;  // shared() makes the one
  DeviceRegistry() = default;

  mutable std::mutex mutex_;
  CMIOObjectID nextID_ = 2;
  std::vector<CMIOObjectID> deviceOrder_;
  std::map<CMIOObjectID, DeviceRecord> devices_;
  std::map<CMIOObjectID, StreamRecord> streams_;
};

}  // namespace standin::hardware
