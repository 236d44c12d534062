// Darwin's C library extras that glibc, whose headers the check compiles
// against, lacks. Forced into every file of the check (-include), so a file
// that forgets the Darwin header that holds one of these is not caught here.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

// <time.h>: the clock without sleep time, in nanoseconds.
#define CLOCK_UPTIME_RAW 8
uint64_t clock_gettime_nsec_np(clockid_t clock_id);

// <string.h>: fills len bytes with the 16-byte pattern repeated.
void memset_pattern16(void* b, const void* pattern16, size_t len);

// <uuid/uuid.h>
typedef unsigned char uuid_t[16];

#ifdef __cplusplus
}
#endif
