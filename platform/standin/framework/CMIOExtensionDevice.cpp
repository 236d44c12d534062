/*
 * Holds a device's description and the list of streams published on it. The description is set
 * once in the constructor and read without a lock, while the stream list can change and is reached
 * only under its mutex. Adding a stream either appends it or stores an error and returns false.
 */
#include <mac/CMIOExtension.h>

#include <algorithm>

#include "FrameworkError.h"
#include "DeviceImpl.h"
#include "PublishRefusals.h"

namespace mac {

using standin::framework::frameworkError;
using standin::framework::FrameworkErrorCode;
using standin::framework::storeError;

CMIOExtensionDevice::CMIOExtensionDevice(std::string localizedName, std::shared_ptr<NSUUID> deviceID,
                                         std::optional<std::string> legacyDeviceID, CMIOExtensionDeviceSource* source)
    : impl_(std::make_unique<Impl>()) {
  impl_->localizedName = std::move(localizedName);
  impl_->deviceID = std::move(deviceID);
  impl_->legacyDeviceID = std::move(legacyDeviceID);
  // A plain pointer that is not deleted here, so the source must outlive its use through this
  // device.
  impl_->source = source;
}

CMIOExtensionDevice::~CMIOExtensionDevice() = default;

std::string CMIOExtensionDevice::localizedName() const { return impl_->localizedName; }
std::shared_ptr<NSUUID> CMIOExtensionDevice::deviceID() const { return impl_->deviceID; }
std::optional<std::string> CMIOExtensionDevice::legacyDeviceID() const { return impl_->legacyDeviceID; }
CMIOExtensionDeviceSource* CMIOExtensionDevice::source() const { return impl_->source; }

bool CMIOExtensionDevice::addStream(const std::shared_ptr<CMIOExtensionStream>& stream, NSErrorSlot error) {
  // A prepared refusal is asked for first, so it wins over the null and duplicate checks below.
  if (auto refusal = standin::framework::PublishRefusals::shared().takeForStream()) {
    storeError(error, std::move(refusal));
    return false;
  }
  if (!stream) {
    storeError(error, frameworkError(FrameworkErrorCode::InvalidArgument, "addStream needs a stream."));
    return false;
  }
  // Held across both the search and the append, so two threads adding the same stream cannot both
  // find it absent.
  std::lock_guard lock(impl_->streamsMutex);
  // Compares pointers, so two stream objects with equal names or IDs are both accepted.
  if (std::find(impl_->streams.begin(), impl_->streams.end(), stream) != impl_->streams.end()) {
    storeError(error, frameworkError(FrameworkErrorCode::AlreadyPublished, "Stream \"" + stream->localizedName() +
                                                                               "\" was added to \"" + impl_->localizedName +
                                                                               "\" already."));
    return false;
  }
  impl_->streams.push_back(stream);
  return true;
}

std::vector<std::shared_ptr<CMIOExtensionStream>> CMIOExtensionDevice::streams() const {
  std::lock_guard lock(impl_->streamsMutex);
  // Returns a copy, which callers can walk without the lock while streams are being added.
  return impl_->streams;
}

}  // namespace mac
