// The code requirement of a framework client, checked on its process: the
// extension lets only the application signed by its team write into the sink.
#import "framework/ClientImpl.h"
#import "security/CodeSigningIdentity.h"

namespace mac {

bool CMIOExtensionClient::satisfiesCodeRequirement(const std::string& requirement) const {
  return kestro::macos::processSatisfiesCodeRequirement(impl_->client.pid, requirement);
}

}  // namespace mac
