// A device over the framework's device. The C++ source's proxy lives as long
// as this object and is detached when it goes.
#import <CoreMediaIO/CMIOExtension.h>

#import "Bridging.h"
#import "framework/DeviceImpl.h"
#import "framework/DeviceSourceProxy.h"
#import "framework/StreamImpl.h"

#include <mutex>

struct mac::CMIOExtensionDevice::Impl {
  ::CMIOExtensionDevice* _Nonnull device;  // the framework's class, not this one
  KestroDeviceSourceProxy* _Nonnull proxy;
  std::shared_ptr<NSUUID> deviceID;
  std::optional<std::string> legacyDeviceID;
  CMIOExtensionDeviceSource* source;
  std::mutex streamsMutex;
  std::vector<std::shared_ptr<CMIOExtensionStream>> streams;

  Impl(::CMIOExtensionDevice* _Nonnull device_, KestroDeviceSourceProxy* _Nonnull proxy_,
       std::shared_ptr<NSUUID> deviceID_, std::optional<std::string> legacyDeviceID_, CMIOExtensionDeviceSource* source_)
      : device(device_), proxy(proxy_), deviceID(std::move(deviceID_)), legacyDeviceID(std::move(legacyDeviceID_)),
        source(source_) {}
};

namespace mac {

CMIOExtensionDevice::CMIOExtensionDevice(std::string localizedName, std::shared_ptr<NSUUID> deviceID,
                                         std::optional<std::string> legacyDeviceID, CMIOExtensionDeviceSource* source) {
  KestroDeviceSourceProxy* proxy = [[KestroDeviceSourceProxy alloc] initWithSource:source];
  ::NSString* legacy = legacyDeviceID ? kestro::macos::toNSString(*legacyDeviceID) : nil;
  ::CMIOExtensionDevice* device =
      [[::CMIOExtensionDevice alloc] initWithLocalizedName:kestro::macos::toNSString(localizedName)
                                                  deviceID:kestro::macos::toNSUUID(*deviceID)
                                            legacyDeviceID:legacy
                                                    source:proxy];
  impl_ = std::make_unique<Impl>(device, proxy, std::move(deviceID), std::move(legacyDeviceID), source);
}

CMIOExtensionDevice::~CMIOExtensionDevice() { [impl_->proxy detach]; }

std::string CMIOExtensionDevice::localizedName() const { return kestro::macos::toStdString(impl_->device.localizedName); }
std::shared_ptr<NSUUID> CMIOExtensionDevice::deviceID() const { return impl_->deviceID; }
std::optional<std::string> CMIOExtensionDevice::legacyDeviceID() const { return impl_->legacyDeviceID; }
CMIOExtensionDeviceSource* CMIOExtensionDevice::source() const { return impl_->source; }

bool CMIOExtensionDevice::addStream(const std::shared_ptr<CMIOExtensionStream>& stream, NSErrorSlot error) {
  ::NSError* failure = nil;
  if (![impl_->device addStream:kestro::macos::frameworkStream(*stream) error:&failure]) {
    if (error != nullptr) {
      *error = kestro::macos::toMacError(failure);
    }
    return false;
  }
  std::lock_guard lock(impl_->streamsMutex);
  impl_->streams.push_back(stream);
  return true;
}

std::vector<std::shared_ptr<CMIOExtensionStream>> CMIOExtensionDevice::streams() const {
  std::lock_guard lock(impl_->streamsMutex);
  return impl_->streams;
}

}  // namespace mac

namespace kestro::macos {

::CMIOExtensionDevice* _Nonnull frameworkDevice(const mac::CMIOExtensionDevice& device) { return device.impl().device; }

}  // namespace kestro::macos
