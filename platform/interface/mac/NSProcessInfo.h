// Foundation: process information. In the stand-in the operating-system
// version is a test setting (StandIn/FoundationControl.h), 14.0.0 by default.
#pragma once

#include <mac/NSObjCRuntime.h>
#include <mac/NSObject.h>

#include <memory>

namespace mac {

struct NSOperatingSystemVersion {
  NSInteger majorVersion;
  NSInteger minorVersion;
  NSInteger patchVersion;
};

class NSProcessInfo : public NSObject {
 public:
  // The one shared object, the same at every call.
  static std::shared_ptr<NSProcessInfo> processInfo();

  NSOperatingSystemVersion operatingSystemVersion() const;
  bool isOperatingSystemAtLeastVersion(NSOperatingSystemVersion version) const;
};

}  // namespace mac
