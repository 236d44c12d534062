// The connection to the camera's sink stream and the producer state it keeps.
// Every global is written under gWriterMutex, except gInFlightSample, which
// the platform's queue-altered callback clears without the lock, and the
// frame counters, which pushFrame also bumps when it drops a frame without
// the lock; gStarted and gSinkGone are atomic so that such a frame is judged
// by the same state. Functions whose names end in Locked expect the caller to
// hold gWriterMutex.
#pragma once

#include <CoreMedia/CoreMedia.h>
#include <CoreMediaIO/CMIOHardware.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/CFReference.h"

namespace kestro::bridge {

extern std::mutex gWriterMutex;
extern CMIOObjectID gDeviceID;
extern CMIOObjectID gSinkStreamID;
// The system's devices when the connection was opened; empty while closed.
extern std::vector<CMIOObjectID>& gListedAtOpen;
// The bridge's one reference to the sink stream's queue.
extern CFReference<CMSimpleQueueRef> gSinkQueue;
// The sample last enqueued and not yet reported taken; owns nothing.
extern std::atomic<CMSampleBufferRef> gInFlightSample;
extern bool gPrepared;
extern std::atomic<bool> gStarted;
// The status query found the connection's camera restarted: frames are
// dropped, never queued where nobody takes them, until prepare reopens it.
extern std::atomic<bool> gSinkGone;
extern std::atomic<uint64_t> gFramesReceived;
extern std::atomic<uint64_t> gFramesDropped;
// The environment whose call opened the connection; null while closed.
extern const void* gSinkOwner;

// Finds the camera and its sink stream and takes the stream's queue with
// SinkQueueAltered; at once true when already open. On false the connection
// is closed and `error` says why. `passOver` is the device of a camera that
// restarted: another device with the camera's identifier is opened first.
bool OpenSinkLocked(std::string& error, CMIOObjectID passOver = kCMIOObjectUnknown);
// Whether `device`, a connection's camera, has restarted (ConnectionRules):
// false when the device list cannot be read. Platform calls only: called
// without the lock.
bool SinkDeviceRestarted(CMIOObjectID device, std::span<const CMIOObjectID> listedAtOpen);
// Started and not known to be gone: the state every frame is judged by,
// whoever holds the lock.
bool StreamRunning();
// 0 when not started or stopped (the queue then drained); else the stop's status.
OSStatus StopSinkStreamLocked();
// Empties the queue, releasing the in-flight sample if it is still in it.
void DrainSinkQueueLocked();
// Stops, detaches the callback, drains unless the stop failed, releases the
// queue and clears the identifiers, flags and owner. The frame counters stay.
void CloseSinkLocked();
// Called by the platform on its own thread; lock-free.
void SinkQueueAltered(CMIOStreamID streamID, void* token, void* refCon);
std::string SinkDiagnosticsLocked();

struct QueueFill {
  int32_t count;
  int32_t capacity;
};
// " device=<n> stream=<n>" then " count=<n> capacity=<n>", or " queue=null" without a queue.
std::string SinkDiagnosticsText(CMIOObjectID device, CMIOObjectID stream, std::optional<QueueFill> queue);

}  // namespace kestro::bridge
