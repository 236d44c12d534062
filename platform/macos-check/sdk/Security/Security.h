// The Security framework's code-signing services, declarations only: a guest
// process's code by its attributes, a code requirement compiled from its text,
// and the code's validity against it.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

CF_EXTERN_C_BEGIN
CF_ASSUME_NONNULL_BEGIN
API_AVAILABLE_BEGIN(macos(10.0))

typedef struct CF_BRIDGED_TYPE(id) __SecCode* SecCodeRef;
typedef struct CF_BRIDGED_TYPE(id) __SecRequirement* SecRequirementRef;

typedef CF_OPTIONS(uint32_t, SecCSFlags){
    kSecCSDefaultFlags = 0,
    kSecCSInternalInformation = 1 << 0,
    kSecCSSigningInformation = 1 << 1,
    kSecCSRequirementInformation = 1 << 2,
    kSecCSDynamicInformation = 1 << 3,
    kSecCSContentInformation = 1 << 4,
};

enum {
  errSecSuccess = 0,
};

// Guest attributes.
extern const CFStringRef kSecGuestAttributePid;

OSStatus SecCodeCopyGuestWithAttributes(SecCodeRef _Nullable host, CFDictionaryRef _Nullable attributes,
                                        SecCSFlags flags, CF_RETURNS_RETAINED SecCodeRef _Nullable* _Nonnull guest);
OSStatus SecRequirementCreateWithString(CFStringRef text, SecCSFlags flags,
                                        CF_RETURNS_RETAINED SecRequirementRef _Nullable* _Nonnull requirement);
OSStatus SecCodeCheckValidity(SecCodeRef code, SecCSFlags flags, SecRequirementRef _Nullable requirement);

API_AVAILABLE_END
CF_ASSUME_NONNULL_END
CF_EXTERN_C_END
