/*
 * Opens, keeps and closes the single connection that carries frames to the camera's sink stream.
 * Opening goes from the device list to a device, its streams and finally the stream's queue, and a
 * failure after a device is chosen closes everything again. Stopping comes before draining, so
 * that the bridge does not empty a queue still being consumed. gInFlightSample links the enqueuing
 * side, the platform's callback and the drain, and decides whether the drain releases a sample.
 */
#include "producer/SinkConnection.h"

#include <algorithm>
#include <vector>

#include "addon/Messages.h"
#include "common/NeverDestroyed.h"
#include "extension/KestroStreamContract.h"
#include "producer/CameraHardware.h"
#include "producer/ConnectionRules.h"

namespace kestro::bridge {

// Constant-initialised, so usable before any code of the library has run.
constinit std::mutex gWriterMutex;
constinit CMIOObjectID gDeviceID = kCMIOObjectUnknown;
constinit CMIOObjectID gSinkStreamID = kCMIOObjectUnknown;
namespace {
// Never destroyed: a shutdown hook may still close the connection while the
// process runs its static destructors.
constinit NeverDestroyed<std::vector<CMIOObjectID>> gListedAtOpenStorage;
}  // namespace
constinit std::vector<CMIOObjectID>& gListedAtOpen = gListedAtOpenStorage.get();
constinit CFReference<CMSimpleQueueRef> gSinkQueue;
constinit std::atomic<CMSampleBufferRef> gInFlightSample{nullptr};
constinit bool gPrepared = false;
constinit std::atomic<bool> gStarted{false};
constinit std::atomic<bool> gSinkGone{false};
constinit std::atomic<uint64_t> gFramesReceived{0};
constinit std::atomic<uint64_t> gFramesDropped{0};
constinit const void* gSinkOwner = nullptr;

namespace {

// Every stream of the device once, output scope first; the first failed
// scope's message is kept for when neither scope yields a stream.
ObjectList CollectStreams(CMIOObjectID device, std::optional<std::string>& firstFailure) {
  ObjectList streams;
  for (const CMIOObjectPropertyAddress& address : {kOutputStreamsAddress, kInputStreamsAddress}) {
    ObjectList scope;
    std::string error;
    if (!GetObjectList(device, address, scope, error)) {
      if (!firstFailure) {
        firstFailure = std::move(error);
      }
      // A failed scope does not end the search. If output fails and input lists stream 40, the
      // result is 40 and the kept message goes unused.
      continue;
    }
    for (CMIOObjectID stream : scope) {
      if (std::find(streams.begin(), streams.end(), stream) == streams.end()) {
        streams.push_back(stream);
      }
    }
  }
  return streams;
}

bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  // Clears the identifiers stored so far, so the next OpenSinkLocked does not start from a
  // half-open connection.
  CloseSinkLocked();
  return false;
}

}  // namespace

bool OpenSinkLocked(std::string& error, CMIOObjectID passOver) {
  if (gSinkQueue && gDeviceID != kCMIOObjectUnknown && gSinkStreamID != kCMIOObjectUnknown) {
    return true;
  }
  // Removes what is left of a partial connection. This also nulls gSinkOwner, so a caller has to
  // set the owner after the open succeeds.
  CloseSinkLocked();

  ObjectList devices;
  if (!GetObjectList(kCMIOObjectSystemObject, kDeviceListAddress, devices, error)) {
    return false;
  }
  // Identifiers are read only up to the device that is opened.
  ObjectList cameras;
  for (CMIOObjectID device : devices) {
    if (DeviceMatchesIdentifier(device)) {
      cameras.push_back(device);
      // The passed-over device stays a candidate but does not end the search. With passOver 41 and
      // matches 41, 57, 60 in that order, cameras becomes 41, 57 and 60 is never read.
      if (device != passOver) {
        break;
      }
    }
  }
  gDeviceID = ChooseCameraDevice(cameras, passOver);
  // A plain return is enough here: the close above already ran and gDeviceID is still unknown.
  if (gDeviceID == kCMIOObjectUnknown) {
    error = CameraMessage(" is not available. Enable its Camera Extension first.");
    return false;
  }

  std::optional<std::string> firstFailure;
  const ObjectList streams = CollectStreams(gDeviceID, firstFailure);
  if (streams.empty()) {
    return Fail(error, firstFailure ? std::move(*firstFailure) : CameraMessage(" exposes no CoreMediaIO streams."));
  }
  for (CMIOObjectID stream : streams) {
    if (GetObjectName(stream) == sinkStreamName) {
      gSinkStreamID = stream;
      break;
    }
  }
  if (gSinkStreamID == kCMIOObjectUnknown) {
    return Fail(error, CameraMessage(" does not expose its named host input stream."));
  }

  // From here the platform may call SinkQueueAltered. The close above left gInFlightSample null,
  // so an early report changes nothing.
  if (OSStatus status = CMIOStreamCopyBufferQueue(gSinkStreamID, SinkQueueAltered, nullptr, gSinkQueue.out());
      status != kCMIOHardwareNoError) {
    return Fail(error, OSStatusError("CMIOStreamCopyBufferQueue", status));
  }
  if (!gSinkQueue) {
    return Fail(error, CameraMessage(" returned no host input queue."));
  }
  // Reached only with device, stream and queue all set, so a failed open leaves gPrepared false.
  gListedAtOpen = std::move(devices);
  gPrepared = true;
  return true;
}

bool SinkDeviceRestarted(CMIOObjectID device, std::span<const CMIOObjectID> listedAtOpen) {
  // A closed connection gives the unknown identifier, which is answered without asking the
  // platform.
  if (device == kCMIOObjectUnknown) {
    return false;
  }
  const std::optional<ObjectList> devices = CopyDeviceList();
  return devices && SinkRestarted(device, listedAtOpen, *devices, DeviceMatchesIdentifier);
}

bool StreamRunning() {
  return gStarted.load(std::memory_order_acquire) && !gSinkGone.load(std::memory_order_acquire);
}

OSStatus StopSinkStreamLocked() {
  if (!gStarted) {
    return kCMIOHardwareNoError;
  }
  if (OSStatus status = CMIODeviceStopStream(gDeviceID, gSinkStreamID); status != kCMIOHardwareNoError) {
    // gStarted stays true and the queue is left alone, so a later stop asks the platform again.
    return status;
  }
  gStarted = false;
  DrainSinkQueueLocked();
  return kCMIOHardwareNoError;
}

void DrainSinkQueueLocked() {
  if (!gSinkQueue) {
    return;
  }
  while (const void* element = CMSimpleQueueDequeue(gSinkQueue.get())) {
    // Only the sample still in flight is ours to release; one the platform
    // reported taken belongs to its consumer.
    auto expected = static_cast<CMSampleBufferRef>(const_cast<void*>(element));
    // SinkQueueAltered may clear the same pointer at this moment without the lock. Only one of the
    // two exchanges can succeed, so a sample reported taken first is not released here. `expected`
    // is set anew for each element because a failed exchange overwrites it.
    if (gInFlightSample.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
      CFRelease(element);
    }
  }
  // A sample taken from the queue but never reported would otherwise stay marked, and
  // QueueAcceptsFrame would refuse every later frame.
  gInFlightSample.store(nullptr, std::memory_order_release);
}

void CloseSinkLocked() {
  // A stream that was never started also counts as idle, so its queue is drained below.
  const bool idle = StopSinkStreamLocked() == kCMIOHardwareNoError;
  if (gSinkStreamID != kCMIOObjectUnknown) {
    CMSimpleQueueRef detached = nullptr;
    // Passing a null callback detaches SinkQueueAltered. The call also hands back a further
    // reference to the queue, which `extra` releases at the end of its scope.
    if (CMIOStreamCopyBufferQueue(gSinkStreamID, nullptr, nullptr, &detached) == kCMIOHardwareNoError) {
      CFReference<CMSimpleQueueRef> extra(detached);
    }
  }
  // After a failed stop the consumer may still be taking from the queue.
  if (idle) {
    DrainSinkQueueLocked();
  }
  // Still needed when the drain was skipped. A callback that arrives late then finds null and
  // changes nothing.
  gInFlightSample.store(nullptr, std::memory_order_release);
  gSinkQueue.reset();
  gStarted = false;
  gSinkGone = false;
  // Cleared only now because the stop and the detach above both need the identifiers.
  gDeviceID = kCMIOObjectUnknown;
  gSinkStreamID = kCMIOObjectUnknown;
  gListedAtOpen.clear();
  gPrepared = false;
  gSinkOwner = nullptr;
}

void SinkQueueAltered(CMIOStreamID /*streamID*/, void* token, void* /*refCon*/) {
  if (token == nullptr) {
    return;
  }
  auto expected = static_cast<CMSampleBufferRef>(token);
  // An exchange rather than a plain store: if sample B is in flight when a report for A arrives, B
  // stays marked. Nothing is released, since a taken sample belongs to its consumer.
  gInFlightSample.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel, std::memory_order_acquire);
}

std::string SinkDiagnosticsLocked() {
  std::optional<QueueFill> fill;
  if (gSinkQueue) {
    fill = QueueFill{CMSimpleQueueGetCount(gSinkQueue.get()), CMSimpleQueueGetCapacity(gSinkQueue.get())};
  }
  // Callers need this text before any close, which would reset the identifiers and the queue.
  return SinkDiagnosticsText(gDeviceID, gSinkStreamID, fill);
}

std::string SinkDiagnosticsText(CMIOObjectID device, CMIOObjectID stream, std::optional<QueueFill> queue) {
  // The leading space lets the text follow an error message directly: device 41, stream 43 and an
  // empty queue of one give " device=41 stream=43 count=0 capacity=1".
  std::string text = " device=" + std::to_string(device) + " stream=" + std::to_string(stream);
  if (!queue) {
    return text + " queue=null";
  }
  return text + " count=" + std::to_string(queue->count) + " capacity=" + std::to_string(queue->capacity);
}

}  // namespace kestro::bridge
