// Dispatch stand-in: serial queues, sync/async/after, timer sources, the main
// queue and the uptime clock. Blocks are std::function; queues and sources are
// shared_ptr handles, so ownership follows ARC's rules without manual release.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

using dispatch_block_t = std::function<void()>;

struct dispatch_queue_s;
struct dispatch_source_s;
using dispatch_queue_t = std::shared_ptr<dispatch_queue_s>;
using dispatch_source_t = std::shared_ptr<dispatch_source_s>;
// A timer source is its own target of resume/cancel; dispatch_object_t covers both.
using dispatch_object_t = std::shared_ptr<void>;

using dispatch_time_t = uint64_t;
constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~0ull;
constexpr uint64_t NSEC_PER_SEC = 1000000000ull;
constexpr uint64_t NSEC_PER_MSEC = 1000000ull;
constexpr uint64_t NSEC_PER_USEC = 1000ull;

enum qos_class_t : unsigned {
  QOS_CLASS_USER_INTERACTIVE = 0x21,
  QOS_CLASS_USER_INITIATED = 0x19,
  QOS_CLASS_DEFAULT = 0x15,
  QOS_CLASS_UTILITY = 0x11,
  QOS_CLASS_BACKGROUND = 0x09,
  QOS_CLASS_UNSPECIFIED = 0x00,
};

enum dispatch_autorelease_frequency_t : unsigned long {
  DISPATCH_AUTORELEASE_FREQUENCY_INHERIT = 0,
  DISPATCH_AUTORELEASE_FREQUENCY_WORK_ITEM = 1,
  DISPATCH_AUTORELEASE_FREQUENCY_NEVER = 2,
};

// Queue attributes are plain values; the serial attribute is the default one.
struct dispatch_queue_attr_t {
  bool concurrent = false;
  qos_class_t qos = QOS_CLASS_UNSPECIFIED;
  int relativePriority = 0;
  dispatch_autorelease_frequency_t autoreleaseFrequency = DISPATCH_AUTORELEASE_FREQUENCY_INHERIT;
};
inline constexpr dispatch_queue_attr_t DISPATCH_QUEUE_SERIAL{};

dispatch_queue_attr_t dispatch_queue_attr_make_with_qos_class(dispatch_queue_attr_t attr, qos_class_t qos,
                                                              int relativePriority);
dispatch_queue_attr_t dispatch_queue_attr_make_with_autorelease_frequency(dispatch_queue_attr_t attr,
                                                                          dispatch_autorelease_frequency_t frequency);

// Serial queues only: a concurrent attribute aborts with a message.
dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr);
dispatch_queue_t dispatch_queue_create_with_target(const char* label, dispatch_queue_attr_t attr,
                                                   dispatch_queue_t target);
const char* dispatch_queue_get_label(const dispatch_queue_t& queue);
qos_class_t dispatch_queue_get_qos_class(const dispatch_queue_t& queue, int* relativePriority);

// Never runs the block inline.
void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block);
// Runs the block exclusively on the queue (on the caller's thread) after every
// earlier block; aborts with a message when the caller already runs on it.
void dispatch_sync(const dispatch_queue_t& queue, const dispatch_block_t& block);
// A deadline of DISPATCH_TIME_FOREVER never comes: the block is dropped.
void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block);

// Flags and quality of service are accepted and kept only as attributes of the block.
using dispatch_block_flags_t = unsigned long;
dispatch_block_t dispatch_block_create_with_qos_class(dispatch_block_flags_t flags, qos_class_t qos,
                                                      int relativePriority, dispatch_block_t block);

dispatch_queue_t dispatch_get_main_queue();
// Parks the calling thread for good and serves the main queue there.
[[noreturn]] void dispatch_main();

// Uptime-based deadlines (nanoseconds of the uptime clock).
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);

// Timer sources.
struct dispatch_source_type_s;
using dispatch_source_type_t = const dispatch_source_type_s*;
extern const dispatch_source_type_s dispatch_source_type_timer;
#define DISPATCH_SOURCE_TYPE_TIMER (&dispatch_source_type_timer)

// Created inactive; nothing fires before dispatch_resume. Dropping the last
// handle cancels the source.
dispatch_source_t dispatch_source_create(dispatch_source_type_t type, uintptr_t handle, unsigned long mask,
                                         const dispatch_queue_t& queue);
// An interval of 0 or DISPATCH_TIME_FOREVER fires once. Events are due at the
// deadline itself; the leeway is accepted as the most they may be late.
void dispatch_source_set_timer(const dispatch_source_t& source, dispatch_time_t start, uint64_t interval,
                               uint64_t leeway);
void dispatch_source_set_event_handler(const dispatch_source_t& source, dispatch_block_t handler);
void dispatch_source_cancel(const dispatch_source_t& source);
long dispatch_source_testcancel(const dispatch_source_t& source);
void dispatch_resume(const dispatch_source_t& source);
void dispatch_suspend(const dispatch_source_t& source);

// The uptime clock: clock_gettime_nsec_np(CLOCK_UPTIME_RAW) as on the platform.
// One monotonic source shared with the host time clock; tests can drive it.
using kestro_clockid_t = int;
constexpr kestro_clockid_t CLOCK_UPTIME_RAW = 8;
uint64_t clock_gettime_nsec_np(kestro_clockid_t clock);
