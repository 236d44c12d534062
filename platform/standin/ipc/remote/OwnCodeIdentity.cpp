/*
 * Builds the identity from the main bundle's Info.plist, found through mappedPath(); without a
 * readable list the identity is a default one, and a missing key leaves just its own field at the
 * default.
 */
#include "OwnCodeIdentity.h"

#include <mac/NSBundle.h>
#include <StandIn/CrossProcess.h>

#include "ipc/launch/PropertyList.h"

namespace standin::ipc {

mac::ClientCodeIdentity ownCodeIdentity() {
  const std::string bundle = crossprocess::mappedPath(mac::NSBundle::mainBundle()->bundlePath());
  const auto info = readPropertyList(bundle + "/Contents/Info.plist");
  if (!info) {
    return {};
  }
  mac::ClientCodeIdentity identity;
  if (auto found = info->find("CFBundleIdentifier"); found != info->end()) {
    identity.signingIdentifier = found->second;
  }
  if (auto found = info->find(kTeamIdentifierKey); found != info->end()) {
    identity.teamIdentifier = found->second;
  }
  return identity;
}

}  // namespace standin::ipc
