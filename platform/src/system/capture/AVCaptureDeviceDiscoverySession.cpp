/*
 * Keeps the filters of a capture device query and applies them anew at each devices() call. A call
 * first passes the discovery fault gate, then checks the filters, and then turns a registry
 * snapshot into device objects.
 */
#include <AVFoundation/AVCaptureDevice.h>

#include <algorithm>

#include "CaptureDeviceRegistry.h"
#include "DiscoveryFaults.h"

namespace mac {

const AVCaptureDeviceType AVCaptureDeviceTypeBuiltInWideAngleCamera = "AVCaptureDeviceTypeBuiltInWideAngleCamera";
const AVCaptureDeviceType AVCaptureDeviceTypeExternalUnknown = "AVCaptureDeviceTypeExternalUnknown";
const AVMediaType AVMediaTypeVideo = "vide";
const AVMediaType AVMediaTypeAudio = "soun";

std::shared_ptr<AVCaptureDeviceDiscoverySession> AVCaptureDeviceDiscoverySession::discoverySessionWithDeviceTypes(
    const std::vector<AVCaptureDeviceType>& deviceTypes, const AVMediaType& mediaType,
    AVCaptureDevicePosition position) {
  return std::make_shared<AVCaptureDeviceDiscoverySession>(deviceTypes, mediaType, position);
}

AVCaptureDeviceDiscoverySession::AVCaptureDeviceDiscoverySession(std::vector<AVCaptureDeviceType> deviceTypes,
                                                                 AVMediaType mediaType,
                                                                 AVCaptureDevicePosition position)
    : deviceTypes_(std::move(deviceTypes)), mediaType_(std::move(mediaType)), position_(position) {}

std::vector<std::shared_ptr<AVCaptureDevice>> AVCaptureDeviceDiscoverySession::devices() const {
  // Comes before the filters, so a session that can match nothing may still wait or throw here.
  standin::capturedevices::DiscoveryFaults::shared().enterDiscovery();
  std::vector<std::shared_ptr<AVCaptureDevice>> found;
  // Every published device is an external video camera without a position.
  const bool typeMatches =
      std::find(deviceTypes_.begin(), deviceTypes_.end(), AVCaptureDeviceTypeExternalUnknown) != deviceTypes_.end();
  const bool mediaMatches = mediaType_ == AVMediaTypeVideo;
  const bool positionMatches = position_ == AVCaptureDevicePositionUnspecified;
  // All three filters must hold: a video session listing only the wide-angle type gets an empty
  // list, as does an audio session that lists the external type.
  if (!typeMatches || !mediaMatches || !positionMatches) {
    return found;
  }
  for (auto& device : standin::capturedevices::CaptureDeviceRegistry::shared().snapshotWithPublished()) {
    // The snapshot is a copy, so moving its strings out leaves the registry intact. Device objects
    // are made afresh per call; match them by unique ID, not by pointer.
    found.push_back(std::make_shared<AVCaptureDevice>(std::move(device.localizedName), std::move(device.uniqueID)));
  }
  return found;
}

}  // namespace mac
