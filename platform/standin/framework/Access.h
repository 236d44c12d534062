// The stand-in's state behind the framework objects, and the framework's own
// reach into it.
#pragma once

#include <mac/CMIOExtension.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace standin::framework {
class StreamCore;
}  // namespace standin::framework

struct mac::CMIOExtensionStream::Impl {
  std::string localizedName;
  std::shared_ptr<NSUUID> streamID;
  CMIOExtensionStreamDirection direction;
  CMIOExtensionStreamClockType clockType;
  CMIOExtensionStreamSource* source;
  std::shared_ptr<standin::framework::StreamCore> core;
};

struct mac::CMIOExtensionDevice::Impl {
  std::string localizedName;
  std::shared_ptr<NSUUID> deviceID;
  std::optional<std::string> legacyDeviceID;
  CMIOExtensionDeviceSource* source;
  std::mutex streamsMutex;
  std::vector<std::shared_ptr<CMIOExtensionStream>> streams;
};

struct mac::CMIOExtensionProvider::Impl {
  CMIOExtensionProviderSource* source;
  dispatch_queue_t clientQueue;
  dispatch_queue_t callbackQueue;  // the client queue, or the framework's own
  std::mutex devicesMutex;
  std::vector<std::shared_ptr<CMIOExtensionDevice>> devices;
};

namespace standin::framework {

struct Access {
  static const std::shared_ptr<StreamCore>& core(const mac::CMIOExtensionStream& stream) {
    return stream.impl().core;
  }
  // Where provider and device callbacks run.
  static const dispatch_queue_t& callbackQueue(const mac::CMIOExtensionProvider& provider) {
    return provider.impl().callbackQueue;
  }
};

}  // namespace standin::framework
