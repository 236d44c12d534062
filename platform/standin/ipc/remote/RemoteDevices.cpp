#include "RemoteDevices.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "NeverDestroyed.h"
#include "framework/CrossProcessInterface.h"
#include "ipc/launch/ExtensionProcess.h"
#include "ipc/publish/Publisher.h"
#include "ipc/transport/RuntimeFolder.h"
#include "PublisherLink.h"

namespace standin::ipc {

void endpointEnded(pid_t pid) { RemoteDevices::shared().publisherEnded(pid); }

RemoteDevices& RemoteDevices::shared() {
  // Never destroyed: connection threads may report until the process ends.
  static kestro::NeverDestroyed<RemoteDevices> devices;
  return devices.get();
}

void RemoteDevices::refresh() {
  std::lock_guard refreshing(refreshMutex_);
  // A look: a runtime folder not there yet stays so, with nothing listed.
  const auto folder = runtimeSubfolder("endpoints", Making::ReadOnly);
  if (!folder) {
    return;
  }
  struct Candidate {
    pid_t pid;
    std::string path;
    int connectError = 0;
    std::shared_ptr<PublisherLink> link;
  };
  std::vector<Candidate> fresh;
  std::set<pid_t> listed;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
    const auto pid = endpointProcess(entry.path().filename().string());
    if (!pid || *pid == getpid()) {
      continue;  // this process's own devices are its own to serve
    }
    listed.insert(*pid);
    std::shared_ptr<PublisherLink> known;
    {
      std::lock_guard lock(mutex_);
      auto found = std::find_if(links_.begin(), links_.end(), [&](const auto& link) { return link->pid() == *pid; });
      if (found != links_.end()) {
        known = *found;
      }
      if (auto quiet = quiet_.find(*pid);
          !known && quiet != quiet_.end() && std::chrono::steady_clock::now() < quiet->second) {
        continue;
      }
    }
    if (known) {
      if (!known->isAlive()) {
        drop(*pid);
      }
      continue;
    }
    fresh.push_back({*pid, entry.path().string(), 0, nullptr});
  }
  // Asked all at once, a few at a time, so that silent endpoints cost one
  // short wait together rather than one each.
  for (size_t first = 0; first < fresh.size(); first += kEndpointsAskedAtOnce) {
    const size_t count = std::min(kEndpointsAskedAtOnce, fresh.size() - first);
    std::vector<std::thread> asking;
    for (size_t index = first; index < first + count; ++index) {
      auto ask = [&candidate = fresh[index]] {
        candidate.link = PublisherLink::open(candidate.path, candidate.pid, candidate.connectError);
      };
      try {
        asking.emplace_back(ask);
      } catch (const std::system_error&) {
        ask();  // no thread to be had: asked here, one after another
      }
    }
    for (auto& thread : asking) {
      thread.join();
    }
  }
  for (auto& candidate : fresh) {
    if (!candidate.link) {
      if (candidate.connectError == ECONNREFUSED && !identifyProcess(candidate.pid)) {
        unlink(candidate.path.c_str());  // left by a process that died
      } else {
        std::lock_guard lock(mutex_);
        quiet_[candidate.pid] = std::chrono::steady_clock::now() + kQuietPeriod;
      }
      continue;
    }
    candidate.link->registerDevices();
    std::lock_guard lock(mutex_);
    quiet_.erase(candidate.pid);
    links_.push_back(std::move(candidate.link));
  }
  // A publisher whose endpoint went away stays only while it is connected.
  std::vector<pid_t> gone;
  {
    std::lock_guard lock(mutex_);
    for (const auto& link : links_) {
      if (!listed.contains(link->pid()) && !link->isAlive()) {
        gone.push_back(link->pid());
      }
    }
  }
  for (pid_t pid : gone) {
    drop(pid);
  }
}

std::vector<capturedevices::PublishedDevice> RemoteDevices::devices() {
  std::vector<capturedevices::PublishedDevice> devices;
  std::lock_guard lock(mutex_);
  for (const auto& link : links_) {
    auto published = link->devices();
    devices.insert(devices.end(), published.begin(), published.end());
  }
  return devices;
}

void RemoteDevices::publisherEnded(pid_t pid) { drop(pid); }

void RemoteDevices::drop(pid_t pid) {
  std::shared_ptr<PublisherLink> dropped;
  {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(links_.begin(), links_.end(), [&](const auto& link) { return link->pid() == pid; });
    if (found == links_.end()) {
      return;
    }
    dropped = std::move(*found);
    links_.erase(found);
  }
  dropped->unregister();
  reapLaunched(pid);
}

}  // namespace standin::ipc
