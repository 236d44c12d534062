// The stand-in's framework clients: a name for messages and a number that
// tells clients apart (what a real client's process and identifier are).
#pragma once

#include <mac/CMIOExtension.h>

#include <cstdint>
#include <memory>
#include <string>

struct mac::CMIOExtensionClient::Impl {
  std::string name;
  uint64_t clientID;
  // The stand-in signs nothing: a client carries the identity of its
  // process's main bundle (see platform/standin/ipc/README.md), or the one a test gives.
  mac::ClientCodeIdentity identity;
};

namespace standin::framework {

// A client with a name of its own, a number no other client has, and the
// code identity given (none: an unsigned program).
std::shared_ptr<mac::CMIOExtensionClient> makeExtensionClient(std::string name, mac::ClientCodeIdentity identity = {});

}  // namespace standin::framework
