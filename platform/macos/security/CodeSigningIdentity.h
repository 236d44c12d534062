// Whether a running process is code we trust: its signature, checked by the
// system against a code requirement (Apple's requirement language).
#pragma once

#include <sys/types.h>

#include <string>

namespace kestro::macos {

// False when the requirement cannot be compiled, the process's code cannot
// be found, or its signature is broken or does not meet the requirement.
//
// The process is found by its pid, the only handle a framework client gives
// on macOS 13. A pid can be reused: if the client exits and another process
// gets its number between the framework's call and this look-up, that other
// process is the one checked. The window is the few microseconds of one
// callback, the newcomer must itself meet the requirement to pass, and the
// framework ends the exited client's session anyway.
bool processSatisfiesCodeRequirement(pid_t pid, const std::string& requirementText);

}  // namespace kestro::macos
