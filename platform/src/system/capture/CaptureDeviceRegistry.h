// The capture devices that are published: by tests now, later also by
// running extension processes. Safe from any thread.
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
  std::vector<PublishedDevice> snapshot();

 private:
  std::mutex mutex_;
  std::vector<PublishedDevice> devices_;
};

}  // namespace standin::capturedevices
