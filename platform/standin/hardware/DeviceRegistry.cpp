#include "DeviceRegistry.h"

#include <algorithm>
#include <utility>

#include "NeverDestroyed.h"
#include "SimulatedStream.h"
#include "support/CrossProcessHooks.h"

namespace standin::hardware {
namespace {

bool inScope(StreamScope streamScope, CMIOObjectPropertyScope scope) {
  if (scope == kCMIOObjectPropertyScopeGlobal) {
    return true;
  }
  const bool output = streamScope != StreamScope::Input;
  const bool input = streamScope != StreamScope::Output;
  return (scope == kCMIODevicePropertyScopeOutput && output) || (scope == kCMIODevicePropertyScopeInput && input);
}

}  // namespace

DeviceRegistry& DeviceRegistry::shared() {
  // Never destroyed: consumer threads and late platform calls may still look up.
  static kestro::NeverDestroyed<DeviceRegistry> registry;
  return registry.get();
}

CMIOObjectID DeviceRegistry::addDevice(std::string uniqueID, std::string name, DeviceOrigin origin) {
  std::lock_guard<std::mutex> guard(mutex_);
  const CMIOObjectID id = nextID_++;
  devices_.emplace(id, DeviceRecord{std::move(uniqueID), std::move(name), {}, origin});
  deviceOrder_.push_back(id);
  return id;
}

CMIOObjectID DeviceRegistry::addStream(CMIOObjectID device, std::string name, StreamScope scope,
                                       const StreamOptions& options) {
  return addStream(device, std::move(name), scope, [&](CMIOObjectID id) -> std::shared_ptr<HardwareStream> {
    return SimulatedStream::make(id, options);
  });
}

CMIOObjectID DeviceRegistry::addStream(CMIOObjectID device, std::string name, StreamScope scope,
                                       const std::function<std::shared_ptr<HardwareStream>(CMIOObjectID)>& make) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto found = devices_.find(device);
  if (found == devices_.end()) {
    return kCMIOObjectUnknown;
  }
  const CMIOObjectID id = nextID_++;
  auto stream = make(id);
  if (stream == nullptr) {
    return kCMIOObjectUnknown;
  }
  streams_.emplace(id, StreamRecord{device, std::move(name), scope, std::move(stream)});
  found->second.streams.push_back(id);
  return id;
}

bool DeviceRegistry::removeDevice(CMIOObjectID device) {
  std::vector<std::shared_ptr<HardwareStream>> removed;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = devices_.find(device);
    if (found == devices_.end()) {
      return false;
    }
    for (CMIOObjectID stream : found->second.streams) {
      auto record = streams_.find(stream);
      if (record != streams_.end()) {
        removed.push_back(std::move(record->second.stream));
        streams_.erase(record);
      }
    }
    devices_.erase(found);
    deviceOrder_.erase(std::remove(deviceOrder_.begin(), deviceOrder_.end(), device), deviceOrder_.end());
  }
  // Consumer threads end outside the registry lock.
  for (auto& stream : removed) {
    stream->shutDown();
  }
  return true;
}

bool DeviceRegistry::removeStream(CMIOObjectID stream) {
  std::shared_ptr<HardwareStream> removed;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    auto record = streams_.find(stream);
    if (record == streams_.end()) {
      return false;
    }
    auto device = devices_.find(record->second.device);
    if (device != devices_.end()) {
      auto& list = device->second.streams;
      list.erase(std::remove(list.begin(), list.end(), stream), list.end());
    }
    removed = std::move(record->second.stream);
    streams_.erase(record);
  }
  removed->shutDown();
  return true;
}

void DeviceRegistry::removeAll() {
  std::vector<std::shared_ptr<HardwareStream>> removed;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto device = devices_.begin(); device != devices_.end();) {
      if (device->second.origin != DeviceOrigin::Simulated) {
        ++device;
        continue;
      }
      for (CMIOObjectID stream : device->second.streams) {
        auto record = streams_.find(stream);
        if (record != streams_.end()) {
          removed.push_back(std::move(record->second.stream));
          streams_.erase(record);
        }
      }
      deviceOrder_.erase(std::remove(deviceOrder_.begin(), deviceOrder_.end(), device->first), deviceOrder_.end());
      device = devices_.erase(device);
    }
  }
  for (auto& stream : removed) {
    stream->shutDown();
  }
}

ObjectType DeviceRegistry::typeOf(CMIOObjectID object) const {
  if (object == kCMIOObjectSystemObject) {
    return ObjectType::System;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  if (devices_.count(object) != 0) {
    return ObjectType::Device;
  }
  if (streams_.count(object) != 0) {
    return ObjectType::Stream;
  }
  return ObjectType::None;
}

std::vector<CMIOObjectID> DeviceRegistry::devices() const {
  // Outside the registry's lock: the published devices are added through it.
  support::crossProcessHooks().refreshPublishedDevices();
  std::lock_guard<std::mutex> guard(mutex_);
  return deviceOrder_;
}

std::optional<DeviceRecord> DeviceRegistry::device(CMIOObjectID device) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto found = devices_.find(device);
  if (found == devices_.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::optional<StreamRecord> DeviceRegistry::stream(CMIOObjectID stream) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto found = streams_.find(stream);
  if (found == streams_.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::shared_ptr<SimulatedStream> DeviceRegistry::simulatedStream(CMIOObjectID stream) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto found = streams_.find(stream);
  return found == streams_.end() ? nullptr : std::dynamic_pointer_cast<SimulatedStream>(found->second.stream);
}

std::vector<CMIOObjectID> DeviceRegistry::streams(CMIOObjectID device, CMIOObjectPropertyScope scope) const {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<CMIOObjectID> result;
  auto found = devices_.find(device);
  if (found == devices_.end()) {
    return result;
  }
  for (CMIOObjectID id : found->second.streams) {
    auto record = streams_.find(id);
    if (record != streams_.end() && inScope(record->second.scope, scope)) {
      result.push_back(id);
    }
  }
  return result;
}

}  // namespace standin::hardware
