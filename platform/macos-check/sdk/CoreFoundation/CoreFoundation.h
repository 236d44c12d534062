// CoreFoundation, declarations only: the part the product and the macOS
// implementation call. Written from Apple's reference; types, nullability and
// the create/copy rule (CF_RETURNS_RETAINED) as documented there.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <os/availability.h>

#ifdef __cplusplus
// C++ callers need C linkage here, or the mangled names would not match the library's symbols.
#define CF_EXTERN_C_BEGIN extern "C" {
#define CF_EXTERN_C_END }
#else
#define CF_EXTERN_C_BEGIN
#define CF_EXTERN_C_END
#endif

#define CF_ASSUME_NONNULL_BEGIN _Pragma("clang assume_nonnull begin")
#define CF_ASSUME_NONNULL_END _Pragma("clang assume_nonnull end")
// The caller owns one reference to the result and has to balance it with CFRelease.
#define CF_RETURNS_RETAINED __attribute__((cf_returns_retained))
#define CF_RETURNS_NOT_RETAINED __attribute__((cf_returns_not_retained))
// The callee takes over the caller's reference, so the caller must not release it again.
#define CF_CONSUMED __attribute__((cf_consumed))
// Names the Objective-C class that the type may be cast to and from by a bridge cast.
#define CF_BRIDGED_TYPE(T) __attribute__((objc_bridge(T)))
#define CF_BRIDGED_MUTABLE_TYPE(T) __attribute__((objc_bridge_mutable(T)))
// Meant to follow the word typedef: the first half completes a typedef of the enum with a fixed
// underlying type, and the second half opens the definition that the braces after the macro fill.
#define CF_ENUM(_type, _name) enum _name : _type _name; enum _name : _type
// The typedef names the plain integer type and the constants go into an unnamed enum, so flags
// joined with | still convert to it in C++ without a cast.
#define CF_OPTIONS(_type, _name) _type _name; enum : _type
#define CF_NOESCAPE __attribute__((noescape))

// These three regions nest and are closed in reverse order at the end of the header.
CF_EXTERN_C_BEGIN
CF_ASSUME_NONNULL_BEGIN
API_AVAILABLE_BEGIN(macos(10.0))

typedef unsigned char Boolean;
typedef unsigned char UInt8;
typedef signed char SInt8;
typedef unsigned short UInt16;
typedef signed short SInt16;
typedef unsigned int UInt32;
typedef signed int SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;
typedef SInt32 OSStatus;
// Four characters packed into 32 bits, the first in the highest byte: 'BGRA' is 0x42475241.
typedef UInt32 FourCharCode;
typedef FourCharCode OSType;
enum { noErr = 0 };

// Signed, so counts and indexes can be compared with negative values without wrapping.
typedef long CFIndex;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFHashCode;
typedef unsigned long CFTypeID;
// An untyped pointer: the compiler accepts a reference of any kind here, so compare CFGetTypeID
// with the expected type's ID before casting back.
typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;
extern const CFAllocatorRef kCFAllocatorDefault;

CFTypeRef CFRetain(CFTypeRef cf);
// Neither this nor CFRetain accepts null, so a result marked _Nullable has to be tested first.
void CFRelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);

// The values match NSComparisonResult: negative when the first operand sorts before the second.
typedef CF_ENUM(CFIndex, CFComparisonResult){
    kCFCompareLessThan = -1,
    kCFCompareEqualTo = 0,
    kCFCompareGreaterThan = 1,
};

// Strings.
typedef const struct CF_BRIDGED_TYPE(NSString) __CFString* CFStringRef;
typedef UInt32 CFStringEncoding;
enum { kCFStringEncodingUTF8 = 0x08000100 };
// Each flag is a bit of its own, so they combine: ignoring case and comparing digits by value is 1
// | 64, or 65.
typedef CF_OPTIONS(CFOptionFlags, CFStringCompareFlags){
    kCFCompareCaseInsensitive = 1,
    kCFCompareBackwards = 4,
    kCFCompareAnchored = 8,
    kCFCompareNonliteral = 16,
    kCFCompareLocalized = 32,
    kCFCompareNumerically = 64,
};

CFStringRef _Nullable CFStringCreateWithCString(CFAllocatorRef _Nullable alloc, const char* cStr,
                                                CFStringEncoding encoding) CF_RETURNS_RETAINED;
CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2,
                                   CFStringCompareFlags compareOptions);
// The buffer size includes the terminating zero byte; the result is false when the text does not
// fit or cannot be encoded.
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
// Counts UTF-16 code units, not bytes, so it cannot size a UTF-8 buffer directly.
CFIndex CFStringGetLength(CFStringRef theString);
// Leaves out the terminating zero byte, so a buffer for CFStringGetCString needs one byte more.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
CFTypeID CFStringGetTypeID(void);

// Numbers.
typedef const struct CF_BRIDGED_TYPE(NSNumber) __CFNumber* CFNumberRef;
typedef CF_ENUM(CFIndex, CFNumberType){
    kCFNumberSInt8Type = 1,   kCFNumberSInt16Type = 2,    kCFNumberSInt32Type = 3,  kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5, kCFNumberFloat64Type = 6,   kCFNumberCharType = 7,    kCFNumberShortType = 8,
    kCFNumberIntType = 9,     kCFNumberLongType = 10,     kCFNumberLongLongType = 11, kCFNumberFloatType = 12,
    kCFNumberDoubleType = 13, kCFNumberCFIndexType = 14,  kCFNumberNSIntegerType = 15, kCFNumberCGFloatType = 16,
};
// theType tells how many bytes are read through valuePtr, so it must match the variable pointed
// to.
CFNumberRef _Nullable CFNumberCreate(CFAllocatorRef _Nullable allocator, CFNumberType theType,
                                     const void* valuePtr) CF_RETURNS_RETAINED;
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);
CFTypeID CFNumberGetTypeID(void);

// Dictionaries.
typedef const struct CF_BRIDGED_TYPE(NSDictionary) __CFDictionary* CFDictionaryRef;
// Points to the same struct as CFDictionaryRef but without const, so a mutable dictionary passes
// where a read-only one is expected, and not the reverse.
typedef struct CF_BRIDGED_MUTABLE_TYPE(NSMutableDictionary) __CFDictionary* CFMutableDictionaryRef;
typedef const void* _Nullable (*CFDictionaryRetainCallBack)(CFAllocatorRef _Nullable allocator, const void* value);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef _Nullable allocator, const void* value);
typedef CFStringRef _Nullable (*CFDictionaryCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFDictionaryEqualCallBack)(const void* value1, const void* value2);
typedef CFHashCode (*CFDictionaryHashCallBack)(const void* value);
// A null member switches that step off: without retain and release the keys are not kept alive,
// and without equal they are compared by address.
typedef struct {
  CFIndex version;
  CFDictionaryRetainCallBack _Nullable retain;
  CFDictionaryReleaseCallBack _Nullable release;
  CFDictionaryCopyDescriptionCallBack _Nullable copyDescription;
  CFDictionaryEqualCallBack _Nullable equal;
  CFDictionaryHashCallBack _Nullable hash;
} CFDictionaryKeyCallBacks;
typedef struct {
  CFIndex version;
  CFDictionaryRetainCallBack _Nullable retain;
  CFDictionaryReleaseCallBack _Nullable release;
  CFDictionaryCopyDescriptionCallBack _Nullable copyDescription;
  CFDictionaryEqualCallBack _Nullable equal;
} CFDictionaryValueCallBacks;
// For keys that are CoreFoundation objects: they are retained and compared by content, so an equal
// string in another object still finds its entry.
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

// Keys and values are parallel arrays of numValues entries each. The arrays are only read during
// the call, so they may live on the stack.
CFDictionaryRef _Nullable CFDictionaryCreate(CFAllocatorRef _Nullable allocator,
                                             const void* _Nullable* _Nullable keys,
                                             const void* _Nullable* _Nullable values, CFIndex numValues,
                                             const CFDictionaryKeyCallBacks* _Nullable keyCallBacks,
                                             const CFDictionaryValueCallBacks* _Nullable valueCallBacks)
    CF_RETURNS_RETAINED;
CFIndex CFDictionaryGetCount(CFDictionaryRef theDict);
// The result is borrowed from the dictionary: retain it to use it after the dictionary goes. Null
// can mean an absent key or a stored null.
const void* _Nullable CFDictionaryGetValue(CFDictionaryRef theDict, const void* _Nullable key);
CFTypeID CFDictionaryGetTypeID(void);

API_AVAILABLE_END
CF_ASSUME_NONNULL_END
CF_EXTERN_C_END
