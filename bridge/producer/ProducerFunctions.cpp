#include "producer/ProducerFunctions.h"

#include <string>

#include "addon/Messages.h"
#include "addon/Values.h"
#include "producer/ConnectionRules.h"
#include "producer/FrameSubmission.h"
#include "producer/ProducerRules.h"
#include "producer/SinkConnection.h"
#include "producer/ZovaVavoRiveWriterLock.h"

namespace kestro::bridge {
namespace {

napi_value ThrowError(napi_env env, const std::string& message) {
  napi_throw_error(env, nullptr, message.c_str());
  return nullptr;
}

// Open the connection under the lock; throws its error text on failure. The
// environment that opens it owns it for the shutdown hook, unless `owner`
// (the owner of a connection that is being reopened) keeps it.
bool OpenOrThrowLocked(napi_env env, const void* owner = nullptr, CMIOObjectID passOver = kCMIOObjectUnknown) {
  const bool wasOpen = gPrepared;
  std::string error;
  if (OpenSinkLocked(error, passOver)) {
    if (!wasOpen) {
      gSinkOwner = owner != nullptr ? owner : env;
    }
    return true;
  }
  ThrowError(env, error);
  return false;
}

// What the step is decided by, under the lock: a few loads.
ConnectionState ConnectionStateLocked() { return {gPrepared, gStarted, gDeviceID, gSinkGone, {}}; }

// For the look-up that runs without the lock, with the devices listed at the
// open when there will be one.
ConnectionState CopyConnectionState() {
  const ZovaVavoRiveWriterLock guard(ZovaVavoRiveWriterLock::Brief);
  ConnectionState state = ConnectionStateLocked();
  if (PrepareLooksUp(state)) {
    state.listedAtOpen = gListedAtOpen;
  }
  return state;
}

// Steps before the lock: the frame object's keys and its ArrayBuffer.
bool ReadFrame(napi_env env, napi_callback_info info, FrameSubmission& frame) {
  napi_value object = nullptr;
  if (!OneObjectArgument(env, info, &object)) {
    return false;
  }
  double timestampUs = 0;
  napi_value data = nullptr;
  if (!GetUint32(env, object, "width", &frame.width) || !GetUint32(env, object, "height", &frame.height) ||
      !GetUint32(env, object, "fps", &frame.fps) || !GetDouble(env, object, "timestampUs", &timestampUs) ||
      !GetNamed(env, object, "data", &data)) {
    napi_throw_type_error(env, nullptr, "Frame is missing width, height, fps, timestampUs, or data.");
    return false;
  }
  void* bytes = nullptr;
  if (napi_get_arraybuffer_info(env, data, &bytes, &frame.byteLength) != napi_ok) {
    napi_throw_type_error(env, nullptr, "Frame data must be an ArrayBuffer.");
    return false;
  }
  frame.data = static_cast<const uint8_t*>(bytes);
  return true;
}

}  // namespace

bool ValidateConfig(napi_env env, napi_value config) {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t fps = 0;
  std::string pixelFormat;
  if (!GetUint32(env, config, "width", &width) || !GetUint32(env, config, "height", &height) ||
      !GetUint32(env, config, "fps", &fps) || !GetString(env, config, "pixelFormat", &pixelFormat)) {
    napi_throw_type_error(env, nullptr, "Camera configuration is incomplete.");
    return false;
  }
  if (!ConfigMatchesContract(width, height, fps, pixelFormat)) {
    napi_throw_range_error(env, nullptr, CameraMessage(" requires 1280x720 BGRA at 30 fps.").c_str());
    return false;
  }
  return true;
}

napi_value Prepare(napi_env env, napi_callback_info info) {
  napi_value config = nullptr;
  if (!OneObjectArgument(env, info, &config) || !ValidateConfig(env, config)) {
    return nullptr;
  }
  const ConnectionState seen = CopyConnectionState();
  const bool restarted = PrepareLooksUp(seen) && SinkDeviceRestarted(seen.device, seen.listedAtOpen);
  ZovaVavoRiveWriterLock guard(ZovaVavoRiveWriterLock::Brief);
  const ControlStep step = PrepareStep(ConnectionStateLocked(), seen.device, restarted);
  if (step == ControlStep::Unchanged) {
    return Undefined(env);
  }
  guard.mayWaitOnPlatform();
  // A camera that restarted is a new device: the old connection leads
  // nowhere, so it is closed and the camera opened afresh, still owned by the
  // environment that opened it first.
  const void* owner = nullptr;
  CMIOObjectID restartedDevice = kCMIOObjectUnknown;
  if (step == ControlStep::Reopen) {
    owner = gSinkOwner;
    restartedDevice = gDeviceID;
    CloseSinkLocked();
  }
  return OpenOrThrowLocked(env, owner, restartedDevice) ? Undefined(env) : nullptr;
}

napi_value Start(napi_env env, napi_callback_info info) {
  napi_value config = nullptr;
  if (!OneObjectArgument(env, info, &config) || !ValidateConfig(env, config)) {
    return nullptr;
  }
  const ConnectionState seen = CopyConnectionState();
  const bool restarted = StartLooksUp(seen) && SinkDeviceRestarted(seen.device, seen.listedAtOpen);
  ZovaVavoRiveWriterLock guard(ZovaVavoRiveWriterLock::Brief);
  const ControlStep step = StartStep(ConnectionStateLocked(), seen.device, restarted);
  if (step == ControlStep::Unchanged) {
    return Undefined(env);
  }
  guard.mayWaitOnPlatform();
  // Frames pushed while this call waits on the platform are dropped without
  // the lock; they belong to the run it starts, so only what came before is
  // zeroed.
  const uint64_t droppedBefore = gFramesDropped.load();
  if (!OpenOrThrowLocked(env)) {
    return nullptr;
  }
  // After a restart the stream went with its device: it is started again and
  // the platform's answer reported, rather than success for a stream that is
  // not there.
  gStarted = false;
  if (OSStatus status = CMIODeviceStartStream(gDeviceID, gSinkStreamID); status != kCMIOHardwareNoError) {
    return ThrowError(env, OSStatusError("CMIODeviceStartStream", status) + SinkDiagnosticsLocked());
  }
  gStarted = true;
  gFramesReceived = 0;
  gFramesDropped.fetch_sub(droppedBefore);
  return Undefined(env);
}

napi_value PushFrame(napi_env env, napi_callback_info info) {
  FrameSubmission frame;
  if (!ReadFrame(env, info, frame)) {
    return nullptr;
  }
  // A control call may hold the lock for as long as the platform takes to
  // answer; the frame is dropped rather than wait for it.
  const std::unique_lock<std::mutex> lock = LockForFrame();
  const PushResult result = lock.owns_lock() ? PushFrameLocked(frame) : PushFrameBehindControlCall(frame);
  switch (result.outcome) {
    case PushOutcome::Queued:
    case PushOutcome::Dropped:
      return Undefined(env);
    case PushOutcome::RangeError:
      napi_throw_range_error(env, nullptr, result.message.c_str());
      return nullptr;
    case PushOutcome::Error:
      return ThrowError(env, result.message);
  }
  return nullptr;
}

napi_value Stop(napi_env env, napi_callback_info /*info*/) {
  const ZovaVavoRiveWriterLock guard(ZovaVavoRiveWriterLock::MayWaitOnPlatform);
  if (OSStatus status = StopSinkStreamLocked(); status != kCMIOHardwareNoError) {
    return ThrowError(env, OSStatusError("CMIODeviceStopStream", status) + SinkDiagnosticsLocked());
  }
  return Undefined(env);
}

napi_value Cleanup(napi_env env, napi_callback_info /*info*/) {
  const ZovaVavoRiveWriterLock guard(ZovaVavoRiveWriterLock::MayWaitOnPlatform);
  CloseSinkLocked();
  return Undefined(env);
}

}  // namespace kestro::bridge
