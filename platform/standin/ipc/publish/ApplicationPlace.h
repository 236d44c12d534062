// Who may take the place kept for the application beside the video
// programs' slots: the client that the producer's code requirement names,
// the build's application identifier and team (KESTRO_APP_BUNDLE_ID and
// KESTRO_TEAM_ID), not just any client whose Hello carries identity texts.
// The stand-in signs nothing, so a process of the same user can still claim
// that identity (see ../../README.md); on a Mac the signature check decides.
#pragma once

#include <mac/CMIOExtension.h>

#include <string_view>

namespace standin::ipc {

bool mayTakeApplicationPlace(const mac::ClientCodeIdentity& identity,
                             std::string_view applicationIdentifier = KESTRO_APP_BUNDLE_ID,
                             std::string_view team = KESTRO_TEAM_ID);

}  // namespace standin::ipc
