#import "Bridging.h"

#include <map>

namespace kestro::macos {

NSString* toNSString(std::string_view text) {
  if (text.empty()) {
    return @"";  // an empty view may have no storage at all
  }
  NSString* string = [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
  // Invalid UTF-8 from C++ is a bug upstream; an empty text is the safe answer.
  return string != nil ? string : @"";
}

std::string toStdString(NSString* _Nullable text) {
  if (text == nil) {
    return {};
  }
  const char* utf8 = text.UTF8String;
  return utf8 != nullptr ? std::string(utf8) : std::string();
}

NSUUID* toNSUUID(const mac::NSUUID& uuid) { return [[NSUUID alloc] initWithUUIDBytes:uuid.bytes().data()]; }

std::shared_ptr<mac::NSUUID> toMacUUID(NSUUID* uuid) {
  mac::NSUUID::Bytes bytes{};
  [uuid getUUIDBytes:bytes.data()];
  return std::make_shared<mac::NSUUID>(bytes);
}

NSError* toNSError(const mac::NSError& error) {
  NSMutableDictionary<NSErrorUserInfoKey, id>* userInfo = [NSMutableDictionary dictionaryWithCapacity:error.userInfo().size()];
  for (const auto& [key, value] : error.userInfo()) {
    userInfo[toNSString(key)] = toNSString(value);
  }
  return [NSError errorWithDomain:toNSString(error.domain()) code:error.code() userInfo:userInfo];
}

std::shared_ptr<mac::NSError> toMacError(NSError* _Nullable error) {
  if (error == nil) {
    return nullptr;
  }
  std::map<mac::NSErrorUserInfoKey, std::string> userInfo;
  for (NSErrorUserInfoKey key in error.userInfo) {
    id value = error.userInfo[key];
    if ([value isKindOfClass:[NSString class]]) {
      userInfo[toStdString(key)] = toStdString(static_cast<NSString*>(value));
    }
  }
  userInfo[mac::NSLocalizedDescriptionKey] = toStdString(error.localizedDescription);
  return mac::NSError::errorWithDomain(toStdString(error.domain), error.code, std::move(userInfo));
}

NSSet<CMIOExtensionProperty>* toNSPropertySet(const mac::CMIOExtensionPropertySet& properties) {
  NSMutableSet<CMIOExtensionProperty>* set = [NSMutableSet setWithCapacity:properties.size()];
  for (const auto& property : properties) {
    [set addObject:toNSString(property)];
  }
  return set;
}

mac::CMIOExtensionPropertySet toMacPropertySet(NSSet<CMIOExtensionProperty>* _Nullable properties) {
  mac::CMIOExtensionPropertySet set;
  for (CMIOExtensionProperty property in properties) {
    set.insert(toStdString(property));
  }
  return set;
}

}  // namespace kestro::macos
