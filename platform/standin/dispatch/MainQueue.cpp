// The main queue: served by dispatch_main's thread once it is called, until
// then by one thread of its own, started lazily. Tests can hold and step it.
#include <StandIn/MainQueue.h>
#include <dispatch/dispatch.h>

#include "DispatchQueue.h"
#include "support/Fatal.h"
#include "NeverDestroyed.h"
#include "QueueStack.h"

using standin::support::fatal;
using kestro::NeverDestroyed;
using standin::detail::QueueOwner;
using standin::detail::QueueStack;
using standin::detail::SerialQueue;

namespace {

constexpr const char* kMainQueueLabel = "com.apple.main-thread";

// Built on the first call, and the language runs that initialisation once even if threads race for
// it. Permanent makes the worker wait on when idle instead of ending after the linger time.
const dispatch_queue_t& mainQueue() {
  static NeverDestroyed<dispatch_queue_t> queue([] {
    auto main = std::make_shared<dispatch_queue_s>();
    main->label = kMainQueueLabel;
    main->owner =
        std::make_shared<QueueOwner>(std::make_shared<SerialQueue>(kMainQueueLabel, SerialQueue::Worker::Permanent));
    return main;
  }());
  return queue.get();
}

SerialQueue& mainSerial() { return mainQueue()->serial(); }

}  // namespace

dispatch_queue_t dispatch_get_main_queue() { return mainQueue(); }

// serveForever does not return, so a block that got here would keep its own queue busy for good.
void dispatch_main() {
  if (!QueueStack::empty()) fatal("dispatch_main called from a block running on a queue");
  mainSerial().serveForever();
}

namespace standin::mainqueue {

void hold() { mainSerial().hold(); }

void release() { mainSerial().release(); }

bool held() { return mainSerial().held(); }

size_t pending() { return mainSerial().pending(); }

// SerialQueue::runOne waits until the queue is not busy, and a block on the main queue is itself
// what keeps it busy.
bool runOne() {
  if (QueueStack::contains(&mainSerial())) {
    fatal("standin::mainqueue::runOne from a block running on the main queue would deadlock");
  }
  return mainSerial().runOne();
}

// Blocks enqueued by the blocks it runs count too: with two pending, the first of which adds one
// more, the result is 3.
size_t runAll() {
  size_t ran = 0;
  while (runOne()) ++ran;
  return ran;
}

}  // namespace standin::mainqueue
