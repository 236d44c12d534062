#import "security/CodeSigningIdentity.h"

#import <Foundation/Foundation.h>
#import <Security/Security.h>

#import "Bridging.h"

namespace kestro::macos {

namespace {

// Never without a requirement: a NULL one checks only that some valid
// signature is present, whoever made it.
bool codeMeets(SecCodeRef _Nonnull code, SecRequirementRef _Nonnull requirement) {
  return SecCodeCheckValidity(code, kSecCSDefaultFlags, requirement) == errSecSuccess;
}

}  // namespace

bool processSatisfiesCodeRequirement(pid_t pid, const std::string& requirementText) {
  if (pid <= 0 || requirementText.empty()) {
    return false;
  }
  SecRequirementRef compiled = nullptr;
  if (SecRequirementCreateWithString((__bridge CFStringRef)toNSString(requirementText), kSecCSDefaultFlags,
                                     &compiled) != errSecSuccess ||
      compiled == nullptr) {
    return false;
  }
  id requirement = CFBridgingRelease(compiled);  // ARC releases the requirement from here on

  NSDictionary* attributes = @{(__bridge NSString*)kSecGuestAttributePid : @(pid)};
  SecCodeRef guest = nullptr;
  if (SecCodeCopyGuestWithAttributes(nullptr, (__bridge CFDictionaryRef)attributes, kSecCSDefaultFlags, &guest) !=
          errSecSuccess ||
      guest == nullptr) {
    return false;
  }
  id code = CFBridgingRelease(guest);  // and the guest code
  return codeMeets((__bridge SecCodeRef)code, (__bridge SecRequirementRef)requirement);
}

}  // namespace kestro::macos
