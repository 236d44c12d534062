// Availability as the SDK spells it, over clang's availability attribute, so
// that a macOS target (-target ...-apple-macos13.0) holds every use of a newer
// declaration to an @available check (-Wunguarded-availability-new).
//
//   API_AVAILABLE(macos(14.4))          one declaration
//   API_DEPRECATED("...", macos(10.15, 14.0))
//   API_AVAILABLE_BEGIN(macos(12.3)) ... API_AVAILABLE_END
//                                       every declaration in between
// Only macOS counts here; other platforms' marks expand to nothing.
#pragma once

#define __KESTRO_AV_STRING(...) #__VA_ARGS__
#define __KESTRO_AV_PRAGMA(...) _Pragma(__KESTRO_AV_STRING(__VA_ARGS__))

#define __KESTRO_AV_INTRODUCED_macos(version) __attribute__((availability(macos, introduced = version)))
#define __KESTRO_AV_INTRODUCED_ios(version)
#define __KESTRO_AV_INTRODUCED_macCatalyst(version)
#define API_AVAILABLE(platform) __KESTRO_AV_INTRODUCED_##platform

#define __KESTRO_AV_DEPRECATED_macos(introducedIn, deprecatedIn) \
  __attribute__((availability(macos, introduced = introducedIn, deprecated = deprecatedIn)))
#define __KESTRO_AV_DEPRECATED_ios(introducedIn, deprecatedIn)
#define API_DEPRECATED(message, platform) __KESTRO_AV_DEPRECATED_##platform

#define API_UNAVAILABLE(...)

#define __KESTRO_AV_BEGIN_macos(version)                                                                      \
  __KESTRO_AV_PRAGMA(clang attribute push(__attribute__((availability(macos, introduced = version))),        \
                                          apply_to = any(function, objc_interface, objc_protocol, objc_method, \
                                                         objc_property, variable(is_global), enum, record)))
#define API_AVAILABLE_BEGIN(platform) __KESTRO_AV_BEGIN_##platform
#define API_AVAILABLE_END _Pragma("clang attribute pop")
