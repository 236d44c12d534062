// Capture-device discovery by AVFoundation. The external camera type is
// chosen at run time: AVCaptureDeviceTypeExternal from macOS 14, the older
// external-unknown type before. An Objective-C exception from AVFoundation
// becomes a mac::NSException with its name and reason.
#import <AVFoundation/AVFoundation.h>

#import "Bridging.h"

#include <mac/AVFoundation.h>
#include <mac/NSException.h>

#include <optional>

namespace mac {

const AVCaptureDeviceType AVCaptureDeviceTypeBuiltInWideAngleCamera =
    kestro::macos::toStdString(::AVCaptureDeviceTypeBuiltInWideAngleCamera);
// The interface's name for "external camera", whatever the running system calls it.
const AVCaptureDeviceType AVCaptureDeviceTypeExternalUnknown =
    kestro::macos::toStdString(::AVCaptureDeviceTypeExternalUnknown);
const AVMediaType AVMediaTypeVideo = kestro::macos::toStdString(::AVMediaTypeVideo);
const AVMediaType AVMediaTypeAudio = kestro::macos::toStdString(::AVMediaTypeAudio);

struct AVCaptureDeviceDiscoverySession::Impl {
  std::vector<AVCaptureDeviceType> deviceTypes;
  AVMediaType mediaType;
  AVCaptureDevicePosition position;
};

}  // namespace mac

namespace {

::AVCaptureDeviceType externalDeviceType() {
  if (@available(macOS 14.0, *)) {
    return ::AVCaptureDeviceTypeExternal;
  }
  return ::AVCaptureDeviceTypeExternalUnknown;
}

NSArray<::AVCaptureDeviceType>* frameworkDeviceTypes(const std::vector<mac::AVCaptureDeviceType>& types) {
  NSMutableArray<::AVCaptureDeviceType>* result = [NSMutableArray arrayWithCapacity:types.size()];
  for (const auto& type : types) {
    [result addObject:type == mac::AVCaptureDeviceTypeExternalUnknown ? externalDeviceType()
                                                                      : kestro::macos::toNSString(type)];
  }
  return result;
}

}  // namespace

namespace mac {

std::shared_ptr<AVCaptureDeviceDiscoverySession> AVCaptureDeviceDiscoverySession::discoverySessionWithDeviceTypes(
    const std::vector<AVCaptureDeviceType>& deviceTypes, const AVMediaType& mediaType,
    AVCaptureDevicePosition position) {
  return std::make_shared<AVCaptureDeviceDiscoverySession>(
      std::make_unique<Impl>(Impl{deviceTypes, mediaType, position}));
}

AVCaptureDeviceDiscoverySession::AVCaptureDeviceDiscoverySession(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}
AVCaptureDeviceDiscoverySession::~AVCaptureDeviceDiscoverySession() = default;

// The framework session is made here, at each call, so that whatever
// AVFoundation raises while finding devices surfaces from this one call.
std::vector<std::shared_ptr<AVCaptureDevice>> AVCaptureDeviceDiscoverySession::devices() const {
  std::vector<std::shared_ptr<AVCaptureDevice>> found;
  std::optional<NSException> raised;
  @try {
    ::AVCaptureDeviceDiscoverySession* session = [::AVCaptureDeviceDiscoverySession
        discoverySessionWithDeviceTypes:frameworkDeviceTypes(impl_->deviceTypes)
                              mediaType:kestro::macos::toNSString(impl_->mediaType)
                               position:static_cast<::AVCaptureDevicePosition>(impl_->position)];
    for (::AVCaptureDevice* device in session.devices) {
      found.push_back(std::make_shared<AVCaptureDevice>(kestro::macos::toStdString(device.localizedName),
                                                        kestro::macos::toStdString(device.uniqueID)));
    }
  } @catch (::NSException* exception) {
    std::optional<std::string> reason;
    if (exception.reason != nil) {
      reason = kestro::macos::toStdString(exception.reason);
    }
    raised.emplace(kestro::macos::toStdString(exception.name), std::move(reason));
  }
  // Thrown outside the handler, so only a C++ exception crosses the C++ frames.
  if (raised) {
    raised->raise();
  }
  return found;
}

}  // namespace mac
