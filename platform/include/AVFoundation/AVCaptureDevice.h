// AVFoundation stand-in: capture devices and their discovery. The devices
// are those that tests publish, then those that camera extensions in other
// processes publish; every call is safe from any thread.
#pragma once

#include <Foundation/NSObjCRuntime.h>
#include <objc/objc.h>

#include <memory>
#include <string>
#include <vector>

namespace mac {

using AVCaptureDeviceType = std::string;
extern const AVCaptureDeviceType AVCaptureDeviceTypeBuiltInWideAngleCamera;
extern const AVCaptureDeviceType AVCaptureDeviceTypeExternalUnknown;

using AVMediaType = std::string;
extern const AVMediaType AVMediaTypeVideo;
extern const AVMediaType AVMediaTypeAudio;

enum AVCaptureDevicePosition : NSInteger {
  AVCaptureDevicePositionUnspecified = 0,
  AVCaptureDevicePositionBack = 1,
  AVCaptureDevicePositionFront = 2,
};

class AVCaptureDevice : public NSObject {
 public:
  AVCaptureDevice(std::string localizedName, std::string uniqueID)
      : localizedName_(std::move(localizedName)), uniqueID_(std::move(uniqueID)) {}

  const std::string& localizedName() const { return localizedName_; }
  const std::string& uniqueID() const { return uniqueID_; }
  // Published devices are external video cameras without a position.
  const AVCaptureDeviceType& deviceType() const { return AVCaptureDeviceTypeExternalUnknown; }
  AVCaptureDevicePosition position() const { return AVCaptureDevicePositionUnspecified; }
  bool hasMediaType(const AVMediaType& mediaType) const { return mediaType == AVMediaTypeVideo; }

 private:
  std::string localizedName_;
  std::string uniqueID_;
};

class AVCaptureDeviceDiscoverySession : public NSObject {
 public:
  static std::shared_ptr<AVCaptureDeviceDiscoverySession> discoverySessionWithDeviceTypes(
      const std::vector<AVCaptureDeviceType>& deviceTypes, const AVMediaType& mediaType,
      AVCaptureDevicePosition position);
  AVCaptureDeviceDiscoverySession(std::vector<AVCaptureDeviceType> deviceTypes, AVMediaType mediaType,
                                  AVCaptureDevicePosition position);

  // The published devices that match the session, tests' first. Can
  // throw or take time when a test asks (StandIn/CaptureDevicesControl.h).
  std::vector<std::shared_ptr<AVCaptureDevice>> devices() const;

 private:
  std::vector<AVCaptureDeviceType> deviceTypes_;
  AVMediaType mediaType_;
  AVCaptureDevicePosition position_;
};

}  // namespace mac
