// Settings of the Foundation stand-in that tests arrange. Process-wide and
// safe to change from any thread.
#pragma once

#include <mac/NSProcessInfo.h>

#include <string>

namespace standin::foundation {

// The main bundle's path; reset returns to the running executable's directory.
void setMainBundlePath(std::string path);
void resetMainBundlePath();

// What the running system reports as its version (default 14.0.0).
void setOperatingSystemVersion(mac::NSOperatingSystemVersion version);

// Both of the above back to their defaults.
void reset();

}  // namespace standin::foundation
