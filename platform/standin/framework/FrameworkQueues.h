// The queues on which the framework calls sources and completes requests.
// Each is recorded, so that settle() can wait for what was queued on it.
#pragma once

#include <dispatch/dispatch.h>

#include <string>

namespace standin::framework {

dispatch_queue_t makeFrameworkQueue(const std::string& label);
// A queue that a provider was given for its callbacks.
void recordFrameworkQueue(const dispatch_queue_t& queue);
// Waits until every block queued so far on a live framework queue has run.
// Must not be called from one of them.
void flushFrameworkQueues();

}  // namespace standin::framework
