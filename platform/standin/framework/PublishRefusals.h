// Scripted publishing failures: the next addDevice, or the addStream call
// number `which` counted from when the refusal was set, answers false with
// the given error. Process-wide, as the harness's static controls are.
#pragma once

#include <mac/NSError.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace standin::framework {

class PublishRefusals {
 public:
  static PublishRefusals& shared();

  void refuseDevice(std::shared_ptr<mac::NSError> error);
  void refuseStream(size_t which, std::shared_ptr<mac::NSError> error);
  void reset();

  // Each call counts as one addDevice / addStream call; null means accept.
  std::shared_ptr<mac::NSError> takeForDevice();
  std::shared_ptr<mac::NSError> takeForStream();

 private:
  std::mutex mutex_;
  std::shared_ptr<mac::NSError> deviceRefusal_;
  uint64_t streamCalls_ = 0;
  std::map<uint64_t, std::shared_ptr<mac::NSError>> streamRefusals_;  // by call number
};

}  // namespace standin::framework
