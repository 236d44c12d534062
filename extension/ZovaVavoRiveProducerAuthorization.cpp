#include "ZovaVavoRiveProducerAuthorization.h"

#include "KestroStreamContract.h"

namespace kestro {

bool isOurApplication(const mac::ClientCodeIdentity& identity) {
  // An unsigned program has empty fields; the build settings never are.
  return !identity.teamIdentifier.empty() && identity.signingIdentifier == applicationBundleIdentifier &&
         identity.teamIdentifier == teamIdentifier;
}

}  // namespace kestro
