// Which extension program runs for an identifier, across processes: a record
// in the runtime folder's "extensions", trusted only while that very process
// (pid and start time) still runs. Changes for one identifier are taken in
// turn, under a lock file beside its record.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ipc/transport/FileDescriptor.h"
#include "ipc/transport/RuntimeFolder.h"
#include "ExtensionProcess.h"

namespace standin::ipc {

struct ActiveExtension {
  std::string identifier;
  ProcessIdentity process;
  std::optional<ProcessIdentity> keeper;  // see ExtensionProcess.h
  std::optional<std::string> version;
  std::string program;
};

// The running extension of that identifier; a record of one that has gone is removed.
std::optional<ActiveExtension> findActiveExtension(const std::string& identifier);
bool recordActiveExtension(const ActiveExtension& extension);
void forgetActiveExtension(const std::string& identifier);

// Held while one activation or deactivation of the identifier runs; null
// when the runtime folder cannot be had (or, read-only, is not there).
std::shared_ptr<FileDescriptor> lockExtension(const std::string& identifier, Making making = Making::Make);

}  // namespace standin::ipc
