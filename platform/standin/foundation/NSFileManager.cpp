/*
 * Checks whether files exist, after passing the path through the cross-process hooks' mapping.
 */
#include <mac/NSFileManager.h>

#include <filesystem>

#include "support/CrossProcessHooks.h"
#include "support/SharedInstance.h"

namespace mac {

std::shared_ptr<NSFileManager> NSFileManager::defaultManager() {
  return standin::support::sharedInstance<NSFileManager>();
}

bool NSFileManager::fileExistsAtPath(std::string_view path) const {
  if (path.empty()) {
    return false;
  }
  // With an error code, exists does not throw on a failed lookup; the file is then reported as
  // missing.
  std::error_code error;
  const std::filesystem::path real = standin::support::crossProcessHooks().mapApplicationsPath(path);
  return std::filesystem::exists(real, error) && !error;
}

}  // namespace mac
