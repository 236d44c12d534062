// The code identity this process shows the processes it connects to. The
// stand-in signs nothing: a process's identity is what its main bundle's
// Info.plist says, CFBundleIdentifier as the signing identifier and
// StandInTeamIdentifier as the team; no bundle, or no Info.plist, is an
// unsigned program with both empty.
#pragma once

#include <mac/CMIOExtension.h>

namespace standin::ipc {

// The key of the simulated signature's team in a bundle's Info.plist.
inline constexpr const char* kTeamIdentifierKey = "StandInTeamIdentifier";

// Read at every call: tests move the main bundle.
mac::ClientCodeIdentity ownCodeIdentity();

}  // namespace standin::ipc
