// File URLs built by Foundation's NSURL, kept as their path.
#import <Foundation/Foundation.h>

#import "Bridging.h"

namespace mac {

namespace {

// Foundation refuses an empty file path; an empty path stays empty.
std::string normalizedPath(std::string_view path) {
  if (path.empty()) {
    return {};
  }
  return kestro::macos::toStdString([::NSURL fileURLWithPath:kestro::macos::toNSString(path)].path);
}

}  // namespace

NSURL::NSURL(std::string_view path) : path_(normalizedPath(path)) {}

std::shared_ptr<NSURL> NSURL::URLByAppendingPathComponent(std::string_view component) const {
  if (path_.empty()) {
    return std::make_shared<NSURL>(component);
  }
  ::NSURL* url = [[::NSURL fileURLWithPath:kestro::macos::toNSString(path_)]
      URLByAppendingPathComponent:kestro::macos::toNSString(component)];
  return std::make_shared<NSURL>(kestro::macos::toStdString(url.path));
}

}  // namespace mac
