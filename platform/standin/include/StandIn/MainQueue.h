// Control of the main dispatch queue. In a process that never calls
// dispatch_main (the bridge inside Node) the main queue is served by one
// thread of its own, strictly serially. Tests can hold it and step it.
#pragma once

#include <cstddef>

namespace standin::mainqueue {

// Stop serving the main queue; blocks stay pending until run or released.
void hold();
// Serve it again (pending blocks run in order on the main queue's thread).
void release();
bool held();
size_t pending();
// Run the oldest pending block on the calling thread (as the main queue); false when none.
bool runOne();
// Run pending blocks until none are left (including ones they enqueue); returns how many ran.
size_t runAll();

}  // namespace standin::mainqueue
