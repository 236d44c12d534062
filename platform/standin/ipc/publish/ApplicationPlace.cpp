/*
 * Compares a client's identifier and team with the expected pair; an empty expected team matches
 * nobody.
 */
#include "ApplicationPlace.h"

namespace standin::ipc {

bool mayTakeApplicationPlace(const mac::ClientCodeIdentity& identity, std::string_view applicationIdentifier,
                             std::string_view team) {
  return !team.empty() && identity.signingIdentifier == applicationIdentifier && identity.teamIdentifier == team;
}

}  // namespace standin::ipc
