// The signing identity of a framework client, from its process: the
// extension lets only the application signed by its team write into the sink.
#import "framework/ClientImpl.h"
#import "security/CodeSigningIdentity.h"

namespace mac {

ClientCodeIdentity CMIOExtensionClient::codeIdentity() const {
  const auto identity = kestro::macos::codeSigningIdentityOfProcess(impl_->client.pid);
  return ClientCodeIdentity{identity.signingIdentifier, identity.teamIdentifier};
}

}  // namespace mac
