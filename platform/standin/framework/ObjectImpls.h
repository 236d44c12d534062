// The stand-in's state behind the framework's objects (their opaque Impl),
// for the framework's own files. The cross-process part gets what it needs of
// it through CrossProcessInterface.h.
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
