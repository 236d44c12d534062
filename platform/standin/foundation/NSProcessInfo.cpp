/*
 * Reports a system version that can be changed at run time. One mutex-guarded value serves the
 * setter, the getter and the comparison, and the reset simply sets the default again.
 */
#include <mac/NSProcessInfo.h>
#include <StandIn/FoundationControl.h>

#include <mutex>
#include <tuple>

#include "OperatingSystemVersion.h"
#include "support/SharedInstance.h"

namespace {

constexpr mac::NSOperatingSystemVersion defaultVersion{14, 0, 0};

struct VersionSetting {
  std::mutex mutex;
  mac::NSOperatingSystemVersion version = defaultVersion;  // guarded by mutex
};

VersionSetting& setting() {
  static kestro::NeverDestroyed<VersionSetting> instance;
  return instance.get();
}

}  // namespace

namespace mac {

std::shared_ptr<NSProcessInfo> NSProcessInfo::processInfo() { return standin::support::sharedInstance<NSProcessInfo>(); }

NSOperatingSystemVersion NSProcessInfo::operatingSystemVersion() const {
  VersionSetting& running = setting();
  std::lock_guard guard(running.mutex);
  return running.version;
}

bool NSProcessInfo::isOperatingSystemAtLeastVersion(NSOperatingSystemVersion version) const {
  // Takes one copy under the lock, so a concurrent change cannot mix two versions in the
  // comparison.
  NSOperatingSystemVersion running = operatingSystemVersion();
  // Tuples compare from the left, and the first difference decides: 14.0.0 is at least 13.6.1
  // because 14 > 13, but not at least 14.0.1.
  return std::tie(running.majorVersion, running.minorVersion, running.patchVersion) >=
         std::tie(version.majorVersion, version.minorVersion, version.patchVersion);
}

}  // namespace mac

namespace standin::foundation {

void setOperatingSystemVersion(mac::NSOperatingSystemVersion version) {
  VersionSetting& running = setting();
  std::lock_guard guard(running.mutex);
  running.version = version;
}

void resetOperatingSystemVersion() { setOperatingSystemVersion(defaultVersion); }

}  // namespace standin::foundation
