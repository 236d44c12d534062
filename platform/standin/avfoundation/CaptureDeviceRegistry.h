// The capture devices that are published: by tests, and by extension
// processes (asked of the cross-process part at every snapshot). Safe from
// any thread.
#pragma once

#include <StandIn/CaptureDevicesControl.h>

#include <mutex>
#include <string>
#include <vector>

namespace standin::capturedevices {

class CaptureDeviceRegistry {
 public:
  static CaptureDeviceRegistry& shared();

  void add(PublishedDevice device);
  size_t remove(const std::string& uniqueID);
  void clear();
  // The devices that tests published.
  std::vector<PublishedDevice> snapshot();
  // Those, then the devices that other processes publish.
  std::vector<PublishedDevice> snapshotWithPublished();

 private:
  std::mutex mutex_;
  std::vector<PublishedDevice> devices_;
};

}  // namespace standin::capturedevices
