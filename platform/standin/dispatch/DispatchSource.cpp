// Timer sources as dispatch_source_t handles. Dropping the last handle cancels
// the timer, as the platform stops a source that nobody keeps.
#include <dispatch/dispatch.h>

#include <memory>
#include <string>

#include "support/Fatal.h"
#include "TimerSource.h"

using standin::support::fatal;
using standin::detail::TimerSource;

struct dispatch_source_type_s {};
const dispatch_source_type_s dispatch_source_type_timer{};

// The timer is a separate shared object because a posted event holds its own reference to it and
// may outlive the handle. Cancelling in the destructor keeps such a late event from starting the
// handler. Copying is disabled so that only one destructor cancels a given timer.
struct dispatch_source_s {
  explicit dispatch_source_s(dispatch_queue_t queue) : timer(std::make_shared<TimerSource>(std::move(queue))) {}
  ~dispatch_source_s() { timer->cancel(); }
  dispatch_source_s(const dispatch_source_s&) = delete;
  dispatch_source_s& operator=(const dispatch_source_s&) = delete;

  const std::shared_ptr<TimerSource> timer;
};

namespace {

// Shared null check of the calls below; `call` puts the name of the public function into the fatal
// message.
TimerSource& timerOf(const dispatch_source_t& source, const char* call) {
  if (!source) fatal(std::string(call) + " with a null source");
  return *source->timer;
}

}  // namespace

// The second and third arguments are ignored. The new source is inactive, so a timer or handler
// set on it has no effect until dispatch_resume arms it.
dispatch_source_t dispatch_source_create(dispatch_source_type_t type, uintptr_t, unsigned long,
                                         const dispatch_queue_t& queue) {
  if (type != DISPATCH_SOURCE_TYPE_TIMER) fatal("dispatch_source_create: only timer sources are supported");
  // Without a queue the platform uses a global one; a private serial queue does the same job here.
  dispatch_queue_t target = queue ? queue : dispatch_queue_create("standin.timer-source", DISPATCH_QUEUE_SERIAL);
  return std::make_shared<dispatch_source_s>(std::move(target));
}

void dispatch_source_set_timer(const dispatch_source_t& source, dispatch_time_t start, uint64_t interval,
                               uint64_t leeway) {
  timerOf(source, "dispatch_source_set_timer").setTimer(start, interval, leeway);
}

void dispatch_source_set_event_handler(const dispatch_source_t& source, dispatch_block_t handler) {
  timerOf(source, "dispatch_source_set_event_handler").setHandler(std::move(handler));
}

void dispatch_source_cancel(const dispatch_source_t& source) { timerOf(source, "dispatch_source_cancel").cancel(); }

// Gives 1 as soon as cancel has been called, even while a handler started earlier is still
// running.
long dispatch_source_testcancel(const dispatch_source_t& source) {
  return timerOf(source, "dispatch_source_testcancel").cancelled() ? 1 : 0;
}

// The first resume activates the source and each later one undoes one suspend; one resume too many
// is fatal.
void dispatch_resume(const dispatch_source_t& source) { timerOf(source, "dispatch_resume").resume(); }

void dispatch_suspend(const dispatch_source_t& source) { timerOf(source, "dispatch_suspend").suspend(); }
