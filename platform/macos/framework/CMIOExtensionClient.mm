// Clients of the framework: a fresh wrapper per callback is enough, since the
// extension keeps the wrapper it was given and hands it back (consume).
#import "framework/ClientImpl.h"

namespace mac {

CMIOExtensionClient::CMIOExtensionClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CMIOExtensionClient::~CMIOExtensionClient() = default;

bool CMIOExtensionClient::isSameClient(const CMIOExtensionClient& other) const {
  // The framework names clientID as a client's unique identifier; wrappers and
  // even the framework's objects for one client may be distinct objects.
  return [impl_->client.clientID isEqual:other.impl_->client.clientID];
}

}  // namespace mac

namespace kestro::macos {

std::shared_ptr<mac::CMIOExtensionClient> wrapClient(CMIOExtensionClient* _Nonnull client) {
  return std::make_shared<mac::CMIOExtensionClient>(
      std::make_unique<mac::CMIOExtensionClient::Impl>(mac::CMIOExtensionClient::Impl{client}));
}

}  // namespace kestro::macos
