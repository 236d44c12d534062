// Conversions between the mac:: interface's C++ values and the Foundation
// objects the real frameworks take and give.
#pragma once

#import <CoreMediaIO/CMIOExtension.h>
#import <Foundation/Foundation.h>

#include <mac/CMIOExtension.h>
#include <mac/Foundation.h>

#include <memory>
#include <string>
#include <string_view>

NS_ASSUME_NONNULL_BEGIN

namespace kestro::macos {

// Text is UTF-8 on the C++ side. A nil string becomes "".
NSString* toNSString(std::string_view text);
std::string toStdString(NSString* _Nullable text);

// UUIDs keep their 16 bytes both ways.
NSUUID* toNSUUID(const mac::NSUUID& uuid);
std::shared_ptr<mac::NSUUID> toMacUUID(NSUUID* uuid);

// Errors: domain, code and the text entries of the user information; the
// localized description always travels under NSLocalizedDescriptionKey.
NSError* toNSError(const mac::NSError& error);
std::shared_ptr<mac::NSError> toMacError(NSError* _Nullable error);

// Fills a framework NSError** from what a C++ source left in its slot.
inline void fillErrorOut(NSError* _Nullable __autoreleasing* _Nullable out, const std::shared_ptr<mac::NSError>& slot) {
  if (out != nullptr && slot) {
    *out = toNSError(*slot);
  }
}

// Property key sets: the keys are the framework's own constants' text.
NSSet<CMIOExtensionProperty>* toNSPropertySet(const mac::CMIOExtensionPropertySet& properties);
mac::CMIOExtensionPropertySet toMacPropertySet(NSSet<CMIOExtensionProperty>* _Nullable properties);

}  // namespace kestro::macos

NS_ASSUME_NONNULL_END
