// AVFoundation: capture devices and their discovery; every call is safe from
// any thread. In the stand-in the devices are those that tests publish, then
// those that camera extensions in other processes publish.
#pragma once

#include <mac/NSObjCRuntime.h>
#include <mac/NSObject.h>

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

// What discovery reports of a capture device.
class AVCaptureDevice : public NSObject {
 public:
  AVCaptureDevice(std::string localizedName, std::string uniqueID)
      : localizedName_(std::move(localizedName)), uniqueID_(std::move(uniqueID)) {}

  const std::string& localizedName() const { return localizedName_; }
  const std::string& uniqueID() const { return uniqueID_; }

 private:
  std::string localizedName_;
  std::string uniqueID_;
};

class AVCaptureDeviceDiscoverySession : public NSObject {
 public:
  static std::shared_ptr<AVCaptureDeviceDiscoverySession> discoverySessionWithDeviceTypes(
      const std::vector<AVCaptureDeviceType>& deviceTypes, const AVMediaType& mediaType,
      AVCaptureDevicePosition position);
  struct Impl;
  explicit AVCaptureDeviceDiscoverySession(std::unique_ptr<Impl> impl);
  ~AVCaptureDeviceDiscoverySession() override;

  // The devices that match the session. May throw mac::NSException. In the
  // stand-in: the published devices, tests' first; they can throw or take
  // time when a test asks (StandIn/CaptureDevicesControl.h).
  std::vector<std::shared_ptr<AVCaptureDevice>> devices() const;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mac
