/*
 * Creates client handles and answers questions about them: whether their code identity meets a
 * requirement, and whether two handles mean the same client. Sameness rests on the ID alone, so
 * two clients made with equal names and identities still differ.
 */
#include <StandIn/ExtensionClient.h>

#include "security/CodeSigningIdentity.h"

#include <atomic>

namespace mac {

CMIOExtensionClient::CMIOExtensionClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CMIOExtensionClient::~CMIOExtensionClient() = default;

bool CMIOExtensionClient::satisfiesCodeRequirement(const std::string& requirement) const {
  return standin::framework::codeRequirementAdmits(requirement, impl_->identity);
}
bool CMIOExtensionClient::isSameClient(const CMIOExtensionClient& other) const {
  return impl_->clientID == other.impl_->clientID;
}

}  // namespace mac

namespace standin::framework {
namespace {

uint64_t nextClientID() {
  // Counting starts at 1, and the atomic increment gives clients made at the same time on
  // different threads different IDs.
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace

std::shared_ptr<mac::CMIOExtensionClient> makeExtensionClient(std::string name, mac::ClientCodeIdentity identity) {
  return std::make_shared<mac::CMIOExtensionClient>(std::make_unique<mac::CMIOExtensionClient::Impl>(
      mac::CMIOExtensionClient::Impl{std::move(name), nextClientID(), std::move(identity)}));
}

}  // namespace standin::framework
