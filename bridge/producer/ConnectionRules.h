// What prepare and start do with the connection they find, and when its
// camera counts as restarted. Plain decisions: the platform look-up that
// feeds them runs without the writer lock, so a call that changes nothing
// costs pushFrame no frame.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>

#include <functional>
#include <span>
#include <vector>

namespace kestro::bridge {

// The producer state these rules read, copied under gWriterMutex.
struct ConnectionState {
  bool prepared = false;
  bool started = false;
  CMIOObjectID device = kCMIOObjectUnknown;
  bool sinkGone = false;  // a restart was seen already
  std::vector<CMIOObjectID> listedAtOpen;  // the system's devices when it was opened
};

// The evidence of a restart: the connection's device left the system's list,
// or a new device object, one not listed when the connection was opened, now
// carries the camera's identifier. `carriesIdentifier` is asked of such new
// devices only. Nothing else, a refused enqueue included, says the camera
// restarted.
bool SinkRestarted(CMIOObjectID connected, std::span<const CMIOObjectID> listedAtOpen,
                   std::span<const CMIOObjectID> listed, const std::function<bool(CMIOObjectID)>& carriesIdentifier);

// The device to open among those that carry the camera's identifier, in list
// order: the first, unless that is `passOver` (the device of the camera that
// restarted) and another follows. None when the list is empty.
CMIOObjectID ChooseCameraDevice(std::span<const CMIOObjectID> cameras, CMIOObjectID passOver);

// Whether the call needs the device list: only for an open connection (a
// running one, for start) whose restart is not known yet.
bool PrepareLooksUp(const ConnectionState& state);
bool StartLooksUp(const ConnectionState& state);

enum class ControlStep {
  Unchanged,  // nothing to do: the lock is held only for the comparisons
  Open,       // open the connection (start then starts the stream)
  Reopen,     // prepare: close the restarted camera's connection, open afresh
  Start,      // start: the connection is open, the stream is not started
  Restart,    // start: the stream went with its device; start it again
};

// `now` is the state under the lock; `lookedUp` the device the look-up
// without the lock asked about (none when there was none) and `restarted` its
// answer, which counts only while the connection still leads to that device.
ControlStep PrepareStep(const ConnectionState& now, CMIOObjectID lookedUp, bool restarted);
ControlStep StartStep(const ConnectionState& now, CMIOObjectID lookedUp, bool restarted);

}  // namespace kestro::bridge
