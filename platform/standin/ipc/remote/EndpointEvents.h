// News about publishing processes that reaches this process's discovery
// before it would look for itself.
#pragma once

#include <sys/types.h>

namespace standin::ipc {

// The process has gone: its devices leave this process's lists now.
void endpointEnded(pid_t pid);

}  // namespace standin::ipc
