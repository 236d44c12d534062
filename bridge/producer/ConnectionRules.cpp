#include "producer/ConnectionRules.h"

#include <algorithm>

namespace kestro::bridge {
namespace {

bool KnownLost(const ConnectionState& now, CMIOObjectID lookedUp, bool restarted) {
  return now.sinkGone || (restarted && lookedUp != kCMIOObjectUnknown && now.device == lookedUp);
}

}  // namespace

bool SinkRestarted(CMIOObjectID connected, std::span<const CMIOObjectID> listedAtOpen,
                   std::span<const CMIOObjectID> listed, const std::function<bool(CMIOObjectID)>& carriesIdentifier) {
  const auto holds = [](std::span<const CMIOObjectID> list, CMIOObjectID device) {
    return std::find(list.begin(), list.end(), device) != list.end();
  };
  if (!holds(listed, connected)) {
    return true;
  }
  return std::any_of(listed.begin(), listed.end(), [&](CMIOObjectID device) {
    return device != connected && !holds(listedAtOpen, device) && carriesIdentifier(device);
  });
}

CMIOObjectID ChooseCameraDevice(std::span<const CMIOObjectID> cameras, CMIOObjectID passOver) {
  const auto other = std::find_if(cameras.begin(), cameras.end(), [&](CMIOObjectID d) { return d != passOver; });
  if (other != cameras.end()) {
    return *other;
  }
  return cameras.empty() ? kCMIOObjectUnknown : cameras.front();
}

bool PrepareLooksUp(const ConnectionState& state) {
  return state.prepared && !state.sinkGone && state.device != kCMIOObjectUnknown;
}

bool StartLooksUp(const ConnectionState& state) { return state.started && PrepareLooksUp(state); }

ControlStep PrepareStep(const ConnectionState& now, CMIOObjectID lookedUp, bool restarted) {
  if (!now.prepared) {
    return ControlStep::Open;
  }
  return KnownLost(now, lookedUp, restarted) ? ControlStep::Reopen : ControlStep::Unchanged;
}

ControlStep StartStep(const ConnectionState& now, CMIOObjectID lookedUp, bool restarted) {
  if (!now.prepared) {
    return ControlStep::Open;
  }
  if (!now.started) {
    return ControlStep::Start;
  }
  return KnownLost(now, lookedUp, restarted) ? ControlStep::Restart : ControlStep::Unchanged;
}

}  // namespace kestro::bridge
