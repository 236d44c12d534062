// Who may write into the camera: our application, and only when its code is
// signed by our team. An identifier alone can be claimed by any program, and
// a team identifier string by anyone who signs with a certificate of their
// own, so the client's signature is checked against a code requirement that
// names Apple's anchor, our application's identifier and our team as the
// signing certificate's organisational unit. The source stream stays open to
// every video program.
#pragma once

#include <mac/CMIOExtension.h>

#include <string>
#include <string_view>

namespace kestro {

// The requirement, in Apple's code requirement language, that the code of a
// client must meet to be our application signed by our team.
std::string producerCodeRequirement(std::string_view applicationIdentifier, std::string_view team);

// The same from the build settings (KESTRO_APP_BUNDLE_ID, KESTRO_TEAM_ID).
const std::string& producerCodeRequirement();

bool isOurApplication(const mac::CMIOExtensionClient& client);

}  // namespace kestro
