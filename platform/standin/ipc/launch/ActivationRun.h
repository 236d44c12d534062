// A request that no test scripted, carried out as the system would: off the
// caller's threads, on the manager's own queue, taken in turn per extension
// across processes. An activation starts the program of the extension in the
// application bundle (after asking the delegate, when one is active, whether
// to replace it), and finishes once the program publishes or fails if it
// ends; a deactivation stops the active program and finishes once it and its
// endpoint have gone. The delegate hears on the request's queue.
#pragma once

#include <mac/SystemExtensions.h>

#include <memory>

namespace standin::systemextensions {
struct RequestRecord;
}

namespace standin::ipc {

void carryOutRequest(const std::shared_ptr<mac::OSSystemExtensionRequest>& request,
                     const std::shared_ptr<systemextensions::RequestRecord>& record);

}  // namespace standin::ipc
