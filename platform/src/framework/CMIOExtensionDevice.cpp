/*
 * Builds devices and keeps their list of streams. Adding a stream first asks for a refusal, then
 * rejects null and duplicates, and only then appends; each rejection stores an error and returns
 * false. One mutex guards the list for both adding and reading.
 */
#include <CoreMediaIO/CMIOExtension.h>

#include <algorithm>

#include "FrameworkError.h"
#include "PublishRefusals.h"

namespace mac {

using standin::framework::frameworkError;
using standin::framework::FrameworkErrorCode;
using standin::framework::storeError;

CMIOExtensionDevice::CMIOExtensionDevice(std::string localizedName, std::shared_ptr<NSUUID> deviceID,
                                         std::optional<std::string> legacyDeviceID, CMIOExtensionDeviceSource* source)
    : localizedName_(std::move(localizedName)),
      deviceID_(std::move(deviceID)),
      legacyDeviceID_(std::move(legacyDeviceID)),
      source_(source) {}

CMIOExtensionDevice::~CMIOExtensionDevice() = default;

bool CMIOExtensionDevice::addStream(const std::shared_ptr<CMIOExtensionStream>& stream, NSErrorSlot error) {
  // Asked before the argument checks, so a refusal wins even over a null stream.
  if (auto refusal = standin::framework::PublishRefusals::shared().takeForStream()) {
    storeError(error, std::move(refusal));
    return false;
  }
  if (!stream) {
    storeError(error, frameworkError(FrameworkErrorCode::InvalidArgument, "addStream needs a stream."));
    return false;
  }
  std::lock_guard lock(streamsMutex_);
  // Compares pointers, so two streams with equal names both fit. The lock spans search and append,
  // so two threads cannot both add one stream.
  if (std::find(streams_.begin(), streams_.end(), stream) != streams_.end()) {
    storeError(error, frameworkError(FrameworkErrorCode::AlreadyPublished, "Stream \"" + stream->localizedName() +
                                                                               "\" was added to \"" + localizedName_ +
                                                                               "\" already."));
    return false;
  }
  streams_.push_back(stream);
  return true;
}

std::vector<std::shared_ptr<CMIOExtensionStream>> CMIOExtensionDevice::streams() const {
  std::lock_guard lock(streamsMutex_);
  // The copy is made under the lock; later additions do not appear in it.
  return streams_;
}

}  // namespace mac
