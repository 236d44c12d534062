// The devices that other processes publish, as this process sees them: one
// link per publishing process found in the runtime folder's "endpoints".
// Each listing looks again (new endpoints are connected to and described,
// links whose publisher went are dropped, stale endpoint files of processes
// that died are cleared); a publisher that goes between listings is dropped
// as soon as its connection ends.
#pragma once

#include <StandIn/CaptureDevicesControl.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "EndpointEvents.h"

namespace kestro {
template <typename T>
class NeverDestroyed;
}  // namespace kestro

namespace standin::ipc {

class PublisherLink;

class RemoteDevices {
 public:
  // An endpoint that would not answer is not asked again for this long.
  static constexpr auto kQuietPeriod = std::chrono::seconds(5);
  // New endpoints asked for their devices at the same time.
  static constexpr size_t kEndpointsAskedAtOnce = 16;

  static RemoteDevices& shared();

  void refresh();
  // After a refresh: the published devices, in the order their publishers were found.
  std::vector<capturedevices::PublishedDevice> devices();
  void publisherEnded(pid_t pid);

 private:
  friend class kestro::NeverDestroyed<RemoteDevices>;  // shared() makes the one
  RemoteDevices() = default;
  void drop(pid_t pid);

  std::mutex refreshMutex_;  // one look at a time
  std::mutex mutex_;
  std::vector<std::shared_ptr<PublisherLink>> links_;
  std::map<pid_t, std::chrono::steady_clock::time_point> quiet_;
};

}  // namespace standin::ipc
