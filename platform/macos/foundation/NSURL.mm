// File URLs built by Foundation's NSURL, kept as their path.
#import <Foundation/Foundation.h>

#import "Bridging.h"

namespace mac {

NSURL::NSURL(std::string_view path)
    : path_(kestro::macos::toStdString([::NSURL fileURLWithPath:kestro::macos::toNSString(path)].path)) {}

std::shared_ptr<NSURL> NSURL::URLByAppendingPathComponent(std::string_view component) const {
  ::NSURL* url = [[::NSURL fileURLWithPath:kestro::macos::toNSString(path_)]
      URLByAppendingPathComponent:kestro::macos::toNSString(component)];
  return std::make_shared<NSURL>(kestro::macos::toStdString(url.path));
}

}  // namespace mac
