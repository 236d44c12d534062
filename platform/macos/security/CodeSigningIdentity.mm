#import "security/CodeSigningIdentity.h"

#import <Foundation/Foundation.h>
#import <Security/Security.h>

#import "Bridging.h"

namespace kestro::macos {

CodeSigningIdentity codeSigningIdentityOfProcess(pid_t pid) {
  if (pid <= 0) {
    return {};
  }
  NSDictionary* attributes = @{(__bridge NSString*)kSecGuestAttributePid : @(pid)};
  SecCodeRef guest = nullptr;
  if (SecCodeCopyGuestWithAttributes(nullptr, (__bridge CFDictionaryRef)attributes, kSecCSDefaultFlags, &guest) !=
          errSecSuccess ||
      guest == nullptr) {
    return {};
  }
  id code = CFBridgingRelease(guest);  // ARC releases the guest code from here on

  // The identifiers mean nothing unless the running code's signature holds.
  if (SecCodeCheckValidity((__bridge SecCodeRef)code, kSecCSDefaultFlags, nullptr) != errSecSuccess) {
    return {};
  }
  CFDictionaryRef information = nullptr;
  if (SecCodeCopySigningInformation((__bridge SecStaticCodeRef)code, kSecCSSigningInformation, &information) !=
          errSecSuccess ||
      information == nullptr) {
    return {};
  }
  NSDictionary* signing = CFBridgingRelease(information);
  id identifier = signing[(__bridge NSString*)kSecCodeInfoIdentifier];
  id team = signing[(__bridge NSString*)kSecCodeInfoTeamIdentifier];
  if (![identifier isKindOfClass:[NSString class]] || ![team isKindOfClass:[NSString class]]) {
    return {};
  }
  return {toStdString(static_cast<NSString*>(identifier)), toStdString(static_cast<NSString*>(team))};
}

}  // namespace kestro::macos
