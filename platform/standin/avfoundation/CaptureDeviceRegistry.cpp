/*
 * Keeps a mutex-guarded list of devices added in this process and, on request, appends those that
 * the cross-process hooks report.
 */
#include "CaptureDeviceRegistry.h"

#include <algorithm>

#include "NeverDestroyed.h"
#include "support/CrossProcessHooks.h"

namespace standin::capturedevices {

CaptureDeviceRegistry& CaptureDeviceRegistry::shared() {
  static kestro::NeverDestroyed<CaptureDeviceRegistry> instance;
  return instance.get();
}

void CaptureDeviceRegistry::add(PublishedDevice device) {
  std::lock_guard guard(mutex_);
  devices_.push_back(std::move(device));
}

size_t CaptureDeviceRegistry::remove(const std::string& uniqueID) {
  std::lock_guard guard(mutex_);
  // add accepts duplicates, so this drops every entry with the ID: 2 after adding it twice, 0 when
  // unknown.
  return std::erase_if(devices_, [&](const PublishedDevice& device) { return device.uniqueID == uniqueID; });
}

void CaptureDeviceRegistry::clear() {
  std::lock_guard guard(mutex_);
  devices_.clear();
}

std::vector<PublishedDevice> CaptureDeviceRegistry::snapshot() {
  std::lock_guard guard(mutex_);
  return devices_;
}

std::vector<PublishedDevice> CaptureDeviceRegistry::snapshotWithPublished() {
  // snapshot() locks and unlocks by itself. Holding mutex_ here would deadlock on it, and the
  // hooks are called with the mutex free.
  std::vector<PublishedDevice> devices = snapshot();
  auto published = support::crossProcessHooks().publishedCaptureDevices();
  devices.insert(devices.end(), published.begin(), published.end());
  return devices;
}

}  // namespace standin::capturedevices
