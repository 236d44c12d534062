// Dispatch, declarations only. Compiled as Objective-C with ARC, dispatch
// objects are Objective-C objects (strong references, no dispatch_release)
// and blocks are blocks, as on a Mac.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <objc/NSObject.h>

// Promises that the callee does not keep the block after returning, so the compiler need not treat
// its captures as escaping.
#define DISPATCH_NOESCAPE __attribute__((noescape))
// The caller receives a reference it already owns. Without the mark ARC would assume an unowned
// result and retain it once more, leaking the object.
#define DISPATCH_RETURNS_RETAINED __attribute__((ns_returns_retained))
#define DISPATCH_NORETURN __attribute__((noreturn))
#define DISPATCH_WARN_RESULT __attribute__((warn_unused_result))

extern "C" {
_Pragma("clang assume_nonnull begin")
API_AVAILABLE_BEGIN(macos(10.6))

@protocol OS_dispatch_object <NSObject>
@end
typedef NSObject<OS_dispatch_object>* dispatch_object_t;
// The protocols refine each other to model a class tree: a main queue is a serial queue, which is
// a queue, so it passes wherever dispatch_queue_t is asked for. A queue attribute is only an
// object and does not.
@protocol OS_dispatch_queue <OS_dispatch_object>
@end
typedef NSObject<OS_dispatch_queue>* dispatch_queue_t;
// The main queue is a serial queue bound to the main thread.
@protocol OS_dispatch_queue_serial <OS_dispatch_queue>
@end
typedef NSObject<OS_dispatch_queue_serial>* dispatch_queue_serial_t;
@protocol OS_dispatch_queue_main <OS_dispatch_queue_serial>
@end
typedef NSObject<OS_dispatch_queue_main>* dispatch_queue_main_t;
@protocol OS_dispatch_queue_attr <OS_dispatch_object>
@end
typedef NSObject<OS_dispatch_queue_attr>* dispatch_queue_attr_t;
@protocol OS_dispatch_source <OS_dispatch_object>
@end
typedef NSObject<OS_dispatch_source>* dispatch_source_t;

typedef void (^dispatch_block_t)(void);

// <sys/qos.h>
typedef enum : unsigned int {
  // A higher number means more urgent work: 0x21 is 33, 0x19 is 25, and so on down to 9 for
  // background. Zero means no class was given.
  QOS_CLASS_USER_INTERACTIVE = 0x21,
  QOS_CLASS_USER_INITIATED = 0x19,
  QOS_CLASS_DEFAULT = 0x15,
  QOS_CLASS_UTILITY = 0x11,
  QOS_CLASS_BACKGROUND = 0x09,
  QOS_CLASS_UNSPECIFIED = 0x00,
} qos_class_t;
typedef qos_class_t dispatch_qos_class_t;

typedef enum : unsigned long {
  DISPATCH_AUTORELEASE_FREQUENCY_INHERIT = 0,
  DISPATCH_AUTORELEASE_FREQUENCY_WORK_ITEM = 1,
  DISPATCH_AUTORELEASE_FREQUENCY_NEVER = 2,
} dispatch_autorelease_frequency_t;

// Times.
typedef uint64_t dispatch_time_t;
// Both ends of the range are special values rather than clock readings: zero stands for now and
// all bits set for never.
#define DISPATCH_TIME_NOW (0ull)
#define DISPATCH_TIME_FOREVER (~0ull)
// The ull suffix keeps products in 64 bits; 3 * NSEC_PER_SEC would overflow a 32-bit int. Division
// truncates: NSEC_PER_SEC / 60 is 16666666, so 60 such steps fall 40 ns short of a second.
#define NSEC_PER_SEC 1000000000ull
#define NSEC_PER_MSEC 1000000ull
#define USEC_PER_SEC 1000000ull
#define NSEC_PER_USEC 1000ull
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);

// Queues.
#define DISPATCH_QUEUE_SERIAL nullptr
#define DISPATCH_TARGET_QUEUE_DEFAULT nullptr
// Takes an attribute and returns a changed one, so calls can be nested, starting from
// DISPATCH_QUEUE_SERIAL. The relative priority is zero or negative, down to -15.
dispatch_queue_attr_t dispatch_queue_attr_make_with_qos_class(dispatch_queue_attr_t _Nullable attr,
                                                              dispatch_qos_class_t qos_class, int relative_priority)
    API_AVAILABLE(macos(10.10)) DISPATCH_WARN_RESULT;
dispatch_queue_attr_t dispatch_queue_attr_make_with_autorelease_frequency(dispatch_queue_attr_t _Nullable attr,
                                                                          dispatch_autorelease_frequency_t frequency)
    API_AVAILABLE(macos(10.12)) DISPATCH_WARN_RESULT;
dispatch_queue_t dispatch_queue_create(const char* _Nullable label, dispatch_queue_attr_t _Nullable attr)
    DISPATCH_RETURNS_RETAINED DISPATCH_WARN_RESULT;
dispatch_queue_t dispatch_queue_create_with_target(const char* _Nullable label, dispatch_queue_attr_t _Nullable attr,
                                                   dispatch_queue_t _Nullable target)
    API_AVAILABLE(macos(10.12)) DISPATCH_RETURNS_RETAINED DISPATCH_WARN_RESULT;
const char* dispatch_queue_get_label(dispatch_queue_t _Nullable queue);
dispatch_qos_class_t dispatch_queue_get_qos_class(dispatch_queue_t queue, int* _Nullable relative_priority_ptr)
    API_AVAILABLE(macos(10.10));
dispatch_queue_main_t dispatch_get_main_queue(void);
DISPATCH_NORETURN void dispatch_main(void);

void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
// Waits until the block has run. Calling it from a block already running on the same serial queue
// deadlocks.
void dispatch_sync(dispatch_queue_t queue, DISPATCH_NOESCAPE dispatch_block_t block);
void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t block);

// An enumeration (the reference names its flags, not their values; the
// project passes none).
typedef enum : unsigned long {
} dispatch_block_flags_t;
dispatch_block_t dispatch_block_create_with_qos_class(dispatch_block_flags_t flags, dispatch_qos_class_t qos_class,
                                                      int relative_priority, dispatch_block_t block)
    API_AVAILABLE(macos(10.10)) __attribute__((ns_returns_retained)) DISPATCH_WARN_RESULT;

// Objects.
void dispatch_resume(dispatch_object_t object);
// Suspensions are counted, so each needs its own resume. A block already running is not
// interrupted.
void dispatch_suspend(dispatch_object_t object);
void dispatch_activate(dispatch_object_t object) API_AVAILABLE(macos(10.12));

// Sources.
typedef const struct dispatch_source_type_s* dispatch_source_type_t;
extern const struct dispatch_source_type_s _dispatch_source_type_timer;
#define DISPATCH_SOURCE_TYPE_TIMER (&_dispatch_source_type_timer)
// A new source starts inactive: set its timer and handler first, then resume or activate it, or no
// event is ever delivered. Timers take zero for both handle and mask.
dispatch_source_t dispatch_source_create(dispatch_source_type_t type, uintptr_t handle, uintptr_t mask,
                                         dispatch_queue_t _Nullable queue)
    DISPATCH_RETURNS_RETAINED DISPATCH_WARN_RESULT;
// Interval and leeway are in nanoseconds. An interval of DISPATCH_TIME_FOREVER makes the timer
// fire once.
void dispatch_source_set_timer(dispatch_source_t source, dispatch_time_t start, uint64_t interval, uint64_t leeway);
void dispatch_source_set_event_handler(dispatch_source_t source, dispatch_block_t _Nullable handler);
// Does not wait for or interrupt a handler that is already running; it only prevents further
// calls.
void dispatch_source_cancel(dispatch_source_t source);
intptr_t dispatch_source_testcancel(dispatch_source_t source);

API_AVAILABLE_END
_Pragma("clang assume_nonnull end")
}
