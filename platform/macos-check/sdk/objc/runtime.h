// The Objective-C runtime: what the macOS implementation looks up at run time.
#pragma once

#include <objc/objc.h>

OBJC_EXPORT Class _Nullable objc_getClass(const char* _Nonnull name) API_AVAILABLE(macos(10.0));
OBJC_EXPORT const char* _Nonnull sel_getName(SEL _Nonnull sel) API_AVAILABLE(macos(10.0));
