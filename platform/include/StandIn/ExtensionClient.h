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
};

namespace standin::framework {

// A client with a name of its own and a number no other client has.
std::shared_ptr<mac::CMIOExtensionClient> makeExtensionClient(std::string name);

}  // namespace standin::framework
