// The Objective-C runtime, declarations only: BOOL, nil and the object
// monitor behind @synchronized.
#pragma once

#include <stdbool.h>

#include <os/availability.h>

#if __has_feature(objc_arc)
#define OBJC_ARC_UNAVAILABLE __attribute__((unavailable("not available in automatic reference counting mode")))
#else
#define OBJC_ARC_UNAVAILABLE
#endif
#define OBJC_EXPORT extern "C"
#define NS_REQUIRES_SUPER __attribute__((objc_requires_super))

// arm64 Macs: BOOL is the C++ bool.
typedef bool BOOL;
#define YES __objc_yes
#define NO __objc_no
#ifndef nil
#define nil nullptr
#endif
#ifndef Nil
#define Nil nullptr
#endif

// The start of a method's implementation; called only after a cast to the
// method's own function type.
typedef void (*IMP)(void);
