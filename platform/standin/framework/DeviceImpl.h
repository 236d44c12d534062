// The stand-in's state behind a mac::CMIOExtensionDevice (its opaque Impl),
// for the framework's own files.
#pragma once

#include <mac/CMIOExtension.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mac::CMIOExtensionDevice::Impl {
  std::string localizedName;
  std::shared_ptr<NSUUID> deviceID;
  std::optional<std::string> legacyDeviceID;
  CMIOExtensionDeviceSource* source;
  std::mutex streamsMutex;
  std::vector<std::shared_ptr<CMIOExtensionStream>> streams;
};
