// One simulated system per runtime folder: the extension program that
// `kestro-camera simulate` runs (KESTRO_STANDIN_SIMULATED_SYSTEM set) holds a
// lock in the folder while it lives, so a second one on the same folder does
// not publish a second camera of the same name. The kernel lets go of the
// lock when its holder dies.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

namespace standin::ipc {

inline constexpr std::string_view kSimulatedSystemLock = "simulated-system.lock";

// Nullopt once this process holds the lock (for the rest of its life, or it
// was not asked to); otherwise the process that holds it (0 when unknown).
std::optional<pid_t> claimSimulatedSystem();

}  // namespace standin::ipc
