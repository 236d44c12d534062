// Who signed a running process: its signing identifier and team identifier,
// read only after the system has checked its code signature.
#pragma once

#include <sys/types.h>

#include <string>

namespace kestro::macos {

struct CodeSigningIdentity {
  std::string signingIdentifier;
  std::string teamIdentifier;
};

// Both empty when the process's code cannot be found, is not validly signed,
// or lacks either identifier.
CodeSigningIdentity codeSigningIdentityOfProcess(pid_t pid);

}  // namespace kestro::macos
