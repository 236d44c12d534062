// What a mac::CMIOExtensionClient holds on macOS: the framework's client.
#pragma once

#import <CoreMediaIO/CMIOExtension.h>

#include <mac/CMIOExtension.h>

#include <memory>

struct mac::CMIOExtensionClient::Impl {
  ::CMIOExtensionClient* _Nonnull client;  // the framework's class, not this one
};

namespace kestro::macos {

std::shared_ptr<mac::CMIOExtensionClient> wrapClient(CMIOExtensionClient* _Nonnull client);

}  // namespace kestro::macos
