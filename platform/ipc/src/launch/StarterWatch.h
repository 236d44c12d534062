// An extension program ends with the process that started it, whatever
// ended that one, so that a killed test, demo or simulated camera leaves
// nothing running. The starter names itself in KESTRO_STANDIN_STARTER_PID;
// with KESTRO_STANDIN_RUNTIME_OWNED_BY_STARTER=1 the runtime folder goes too,
// since nobody else is left to remove it.
//
// Linux sends the parent-death signal when the starting thread ends, not only
// the process, so each signal is checked against the parent's pid.
#pragma once

#include <sys/types.h>

#include <optional>

namespace standin::ipc {

// Called once the process serves a camera; does nothing without the variable.
void watchStarter();

// The starter's pid from the variable's text; nullopt when absent or malformed.
std::optional<pid_t> starterFromText(const char* text);
// Whether the starter is gone, given the parent seen now.
inline bool starterGone(pid_t starter, pid_t parentNow) { return parentNow != starter; }

}  // namespace standin::ipc
