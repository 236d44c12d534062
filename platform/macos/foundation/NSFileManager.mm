// The file manager's existence test, by Foundation.
#import <Foundation/Foundation.h>

#import "Bridging.h"

namespace mac {

std::shared_ptr<NSFileManager> NSFileManager::defaultManager() {
  static const auto shared = std::make_shared<NSFileManager>();
  return shared;
}

bool NSFileManager::fileExistsAtPath(std::string_view path) const {
  if (path.empty()) {
    return false;
  }
  return [[::NSFileManager defaultManager] fileExistsAtPath:kestro::macos::toNSString(path)];
}

}  // namespace mac
