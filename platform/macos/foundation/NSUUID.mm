// UUIDs parsed and printed by Foundation's NSUUID.
#import <Foundation/Foundation.h>

#import "Bridging.h"

namespace mac {

std::shared_ptr<NSUUID> NSUUID::initWithUUIDString(const std::string& text) {
  ::NSUUID* uuid = [[::NSUUID alloc] initWithUUIDString:kestro::macos::toNSString(text)];
  return uuid != nil ? kestro::macos::toMacUUID(uuid) : nullptr;
}

std::string NSUUID::UUIDString() const { return kestro::macos::toStdString(kestro::macos::toNSUUID(*this).UUIDString); }

}  // namespace mac
