// CoreFoundation stand-in: reference-counted objects with CFRetain/CFRelease,
// strings, numbers and dictionaries. Every object kind keeps a live count that
// tests read through <StandIn/LiveObjects.h>.
#pragma once

#include <cstddef>
#include <cstdint>

using Boolean = unsigned char;
using CFIndex = long;
using CFTypeRef = const void*;
using CFAllocatorRef = const struct __CFAllocator*;
using OSStatus = int32_t;
using FourCharCode = uint32_t;
constexpr OSStatus noErr = 0;

inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

// Retains and returns the object; aborts on NULL.
CFTypeRef CFRetain(CFTypeRef object);
// Drops one reference; the last one destroys the object. Aborts on NULL.
void CFRelease(CFTypeRef object);
CFIndex CFGetRetainCount(CFTypeRef object);

// Strings.
using CFStringRef = const struct __CFString*;
using CFStringEncoding = uint32_t;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
using CFStringCompareFlags = unsigned long;
constexpr CFStringCompareFlags kCFCompareCaseInsensitive = 1;
enum CFComparisonResult : CFIndex { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };

CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text, CFStringEncoding encoding);
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options);
// True when the whole text and its NUL fit into the buffer.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
CFIndex CFStringGetLength(CFStringRef string);

// Numbers.
using CFNumberRef = const struct __CFNumber*;
enum CFNumberType : CFIndex {
  kCFNumberSInt8Type = 1,
  kCFNumberSInt16Type = 2,
  kCFNumberSInt32Type = 3,
  kCFNumberSInt64Type = 4,
  kCFNumberFloat32Type = 5,
  kCFNumberFloat64Type = 6,
  kCFNumberCharType = 7,
  kCFNumberShortType = 8,
  kCFNumberIntType = 9,
  kCFNumberLongType = 10,
  kCFNumberLongLongType = 11,
  kCFNumberFloatType = 12,
  kCFNumberDoubleType = 13,
  kCFNumberCFIndexType = 14,
  kCFNumberNSIntegerType = 15,
  kCFNumberCGFloatType = 16,
};
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType type, const void* value);
// Converts the value to `type`; false (with the nearest value written) when that loses information.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value);

// Dictionaries: immutable, keys compared as strings; keys and values retained.
using CFDictionaryRef = const struct __CFDictionary*;
struct CFDictionaryKeyCallBacks {};
struct CFDictionaryValueCallBacks {};
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values, CFIndex count,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks);
CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary);
// Borrowed value (not retained), or NULL.
const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key);

// Kind of an object, for tests and for type checks inside the stand-in.
using CFTypeID = unsigned long;
CFTypeID CFGetTypeID(CFTypeRef object);
CFTypeID CFStringGetTypeID();
CFTypeID CFNumberGetTypeID();
CFTypeID CFDictionaryGetTypeID();
