// Process information: the running system's version, from Foundation.
#import <Foundation/Foundation.h>

#include <mac/NSProcessInfo.h>

namespace mac {

std::shared_ptr<NSProcessInfo> NSProcessInfo::processInfo() {
  static const auto shared = std::make_shared<NSProcessInfo>();
  return shared;
}

NSOperatingSystemVersion NSProcessInfo::operatingSystemVersion() const {
  const ::NSOperatingSystemVersion version = [::NSProcessInfo processInfo].operatingSystemVersion;
  return {version.majorVersion, version.minorVersion, version.patchVersion};
}

bool NSProcessInfo::isOperatingSystemAtLeastVersion(NSOperatingSystemVersion version) const {
  const ::NSOperatingSystemVersion wanted{version.majorVersion, version.minorVersion, version.patchVersion};
  return [[::NSProcessInfo processInfo] isOperatingSystemAtLeastVersion:wanted];
}

}  // namespace mac
