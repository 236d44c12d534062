#include "status/StatusDiscovery.h"

#include <mac/AVFoundation.h>
#include <mac/Foundation.h>

#include <exception>
#include <mutex>
#include <vector>

#include "activation/ActivationRequests.h"
#include "extension/KestroStreamContract.h"
#include "producer/SinkConnection.h"
#include "producer/ZovaVavoRiveWriterLock.h"
#include "status/DeviceMatchRules.h"

namespace kestro::bridge {
namespace {

bool CameraIsListed() {
  const auto session = mac::AVCaptureDeviceDiscoverySession::discoverySessionWithDeviceTypes(
      {mac::AVCaptureDeviceTypeExternalUnknown}, mac::AVMediaTypeVideo, mac::AVCaptureDevicePositionUnspecified);
  for (const auto& device : session->devices()) {
    if (IsKestroCameraDevice(device->localizedName(), device->uniqueID())) {
      return true;
    }
  }
  return false;
}

bool ExtensionBundlePresent() {
  const std::string relative = mac::NSString::stringWithFormat("Contents/Library/SystemExtensions/%s.systemextension",
                                                               extensionBundleIdentifier);
  const auto url = mac::NSBundle::mainBundle()->bundleURL()->URLByAppendingPathComponent(relative);
  return mac::NSFileManager::defaultManager()->fileExistsAtPath(url->path());
}

// The connection's camera, to be looked up once the lock is let go.
struct ConnectedCamera {
  CMIOObjectID device = kCMIOObjectUnknown;
  std::vector<CMIOObjectID> listedAtOpen;
};

// Copies the figures; answers the camera, or none when it is closed or its
// restart is known already.
ConnectedCamera CopyProducerFigures(StatusRecord& record) {
  const ZovaVavoRiveWriterLock guard(ZovaVavoRiveWriterLock::Brief);
  record.started = gStarted;
  record.sinkLost = gSinkGone;
  record.framesReceived = gFramesReceived;
  record.framesDropped = gFramesDropped;
  if (gSinkQueue) {
    record.queueCount = CMSimpleQueueGetCount(gSinkQueue.get());
    record.queueCapacity = CMSimpleQueueGetCapacity(gSinkQueue.get());
  }
  if (!gPrepared || gSinkGone) {
    return {};
  }
  return {gDeviceID, gListedAtOpen};
}

// Unless the connection was reopened meanwhile.
void MarkSinkGone(CMIOObjectID device) {
  const ZovaVavoRiveWriterLock guard(ZovaVavoRiveWriterLock::Brief);
  if (gPrepared && gDeviceID == device) {
    gSinkGone = true;
  }
}

void Discover(StatusRecord& record) {
  record.supported = mac::NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({13, 0, 0});
  ActivationTexts activation = CopyActivationTexts();
  record.cameraStatus = std::move(activation.cameraStatus);
  record.lastError = std::move(activation.lastError);
  // No lock is held for the enumeration and the file test.
  record.installed = CameraIsListed();
  record.toolAvailable = ExtensionBundlePresent();
  // A camera that restarted is a new device: the one the connection leads to
  // has left the list, or another carries its identifier. Looked up here, so
  // that pushFrame never asks.
  if (const ConnectedCamera camera = CopyProducerFigures(record);
      SinkDeviceRestarted(camera.device, camera.listedAtOpen)) {
    record.sinkLost = true;
    MarkSinkGone(camera.device);
  }
}

}  // namespace

bool DiscoverStatus(StatusRecord& record) noexcept {
  const mac::AutoreleasePool pool;
  try {
    try {
      Discover(record);
    } catch (const mac::NSException& exception) {
      record.discoveryError = DiscoveryErrorText(DiscoveryFailure::platformException, exception.reason());
    } catch (const std::exception& exception) {
      record.discoveryError = DiscoveryErrorText(DiscoveryFailure::standardException, exception.what());
    } catch (...) {
      record.discoveryError = DiscoveryErrorText(DiscoveryFailure::otherException, std::nullopt);
    }
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace kestro::bridge
