// A process of the simulated machine (an extension program, a reader) ends
// with the process that started it, whatever ended that one, so that a
// killed test, demo or simulated camera leaves nothing running. The starter
// names itself in KESTRO_STANDIN_STARTER_PID, set for that child only;
// with KESTRO_STANDIN_RUNTIME_OWNED_BY_STARTER=1 the runtime folder goes too,
// since nobody else is left to remove it.
//
// Linux sends the parent-death signal when the starting thread ends, not only
// the process, so each signal is checked against the parent's pid. It is
// SIGCONT, so that a process stopped by SIGSTOP ends with its starter too. The
// keeper of an extension program (ExtensionProcess.h) is its starter, and
// sends the same signal itself when its own starter has gone.
#pragma once

#include <sys/types.h>

#include <optional>

namespace standin::ipc {

// Runs as the library loads; does nothing without the variable.
void watchStarter();

// The starter's pid from the variable's text; nullopt when absent or malformed.
std::optional<pid_t> starterFromText(const char* text);
// Whether the starter is gone, given the parent seen now.
inline bool starterGone(pid_t starter, pid_t parentNow) { return parentNow != starter; }

}  // namespace standin::ipc
