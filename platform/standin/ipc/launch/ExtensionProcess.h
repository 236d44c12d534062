// The extension's program as a process of its own: started detached (a new
// session, stdin from /dev/null, output to a log in the runtime folder), so
// that it outlives the process that asked for it; told apart from a later
// process that got the same pid by its start time; stopped with SIGTERM,
// then SIGKILL once a grace period has passed.
//
// It is started under a keeper (keeper/ExtensionKeeper.cpp), a small process
// that is the subreaper of everything the program starts: whatever the
// program leaves behind when it ends, even in sessions of their own, the
// keeper ends before it goes itself.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "ProcessStat.h"

namespace standin::ipc {

struct ProcessIdentity {
  pid_t pid = 0;
  uint64_t startTime = 0;  // clock ticks after boot, from /proc
  bool operator==(const ProcessIdentity&) const = default;
};

// The running process with that pid (not a zombie), if any. A process that
// this one launched and that has ended is reaped on the way.
std::optional<ProcessIdentity> identifyProcess(pid_t pid);
bool isRunning(const ProcessIdentity& process);

struct LaunchedProgram {
  ProcessIdentity process;
  ProcessIdentity keeper;  // gone only once everything the program started has gone
};

// Starts the program from `programFile` (a descriptor of the checked
// executable; `name` is its argv[0]) with this process's environment, its
// keeper naming this process as its starter (StarterWatch.h); nullopt with
// the reason in `error` when it could not be started.
std::optional<LaunchedProgram> launchDetached(int programFile, const std::string& name, const std::string& logPath,
                                              std::string& error);

// A process that launchDetached started and that has ended is reaped, so it
// leaves no zombie behind; any other process is left to its own parent.
void reapLaunched(pid_t pid);

// True once the process has gone; a process started by this one is reaped.
// The signals go to its whole process group, which is waited for too, and
// so is its keeper, when it has one, which ends what else it started.
bool stopProcess(const ProcessIdentity& process, const std::optional<ProcessIdentity>& keeper,
                 std::chrono::milliseconds grace, std::chrono::milliseconds limit);
// Waits until the process has gone, or the time is up.
bool waitUntilGone(const ProcessIdentity& process, std::chrono::milliseconds limit);

}  // namespace standin::ipc
