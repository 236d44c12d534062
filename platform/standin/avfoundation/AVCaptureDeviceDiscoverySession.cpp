/*
 * Answers capture device queries from filters kept in a private Impl. Each devices() call passes
 * the discovery fault gate, checks the filters, and then copies the matching registry entries into
 * new device objects, so later calls see devices added or removed since.
 */
#include <mac/AVFoundation.h>

#include <algorithm>

#include "CaptureDeviceRegistry.h"
#include "DiscoveryFaults.h"

struct mac::AVCaptureDeviceDiscoverySession::Impl {
  std::vector<AVCaptureDeviceType> deviceTypes;
  AVMediaType mediaType;
  AVCaptureDevicePosition position;
};

namespace mac {

const AVCaptureDeviceType AVCaptureDeviceTypeBuiltInWideAngleCamera = "AVCaptureDeviceTypeBuiltInWideAngleCamera";
const AVCaptureDeviceType AVCaptureDeviceTypeExternalUnknown = "AVCaptureDeviceTypeExternalUnknown";
const AVMediaType AVMediaTypeVideo = "vide";
const AVMediaType AVMediaTypeAudio = "soun";

std::shared_ptr<AVCaptureDeviceDiscoverySession> AVCaptureDeviceDiscoverySession::discoverySessionWithDeviceTypes(
    const std::vector<AVCaptureDeviceType>& deviceTypes, const AVMediaType& mediaType,
    AVCaptureDevicePosition position) {
  return std::make_shared<AVCaptureDeviceDiscoverySession>(
      std::make_unique<Impl>(Impl{deviceTypes, mediaType, position}));
}

AVCaptureDeviceDiscoverySession::AVCaptureDeviceDiscoverySession(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, because destroying a unique_ptr needs the full type.
AVCaptureDeviceDiscoverySession::~AVCaptureDeviceDiscoverySession() = default;

std::vector<std::shared_ptr<AVCaptureDevice>> AVCaptureDeviceDiscoverySession::devices() const {
  // Runs ahead of the filters, so a query that will come back empty is also counted and can be
  // held or made to throw.
  standin::capturedevices::DiscoveryFaults::shared().enterDiscovery();
  std::vector<std::shared_ptr<AVCaptureDevice>> found;
  // Every published device is an external video camera without a position.
  const bool typeMatches =
      std::find(impl_->deviceTypes.begin(), impl_->deviceTypes.end(), AVCaptureDeviceTypeExternalUnknown) != impl_->deviceTypes.end();
  const bool mediaMatches = impl_->mediaType == AVMediaTypeVideo;
  const bool positionMatches = impl_->position == AVCaptureDevicePositionUnspecified;
  // One failed filter empties the result: the external type with video but a front position finds
  // nothing.
  if (!typeMatches || !mediaMatches || !positionMatches) {
    return found;
  }
  for (auto& device : standin::capturedevices::CaptureDeviceRegistry::shared().snapshotWithPublished()) {
    // The strings are moved out of a snapshot returned by value, so the registry keeps its own.
    found.push_back(std::make_shared<AVCaptureDevice>(std::move(device.localizedName), std::move(device.uniqueID)));
  }
  return found;
}

}  // namespace mac
