/*
 * Provides one shared file manager and its existence check.
 */
#include <Foundation/NSFileManager.h>

#include <filesystem>

#include "../Immortal.h"

namespace mac {

std::shared_ptr<NSFileManager> NSFileManager::defaultManager() {
  return standin::system::sharedInstance<NSFileManager>();
}

bool NSFileManager::fileExistsAtPath(std::string_view path) const {
  if (path.empty()) {
    return false;
  }
  // With an error code, exists reports failure instead of throwing; a failed lookup counts as
  // absent.
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(path), error) && !error;
}

}  // namespace mac
