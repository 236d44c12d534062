#include <mac/NSFileManager.h>

#include <filesystem>

#include "framework/CrossProcessInterface.h"
#include "support/SharedInstance.h"

namespace mac {

std::shared_ptr<NSFileManager> NSFileManager::defaultManager() {
  return standin::support::sharedInstance<NSFileManager>();
}

bool NSFileManager::fileExistsAtPath(std::string_view path) const {
  if (path.empty()) {
    return false;
  }
  std::error_code error;
  const std::filesystem::path real = standin::framework::crossProcessHooks().mapApplicationsPath(path);
  return std::filesystem::exists(real, error) && !error;
}

}  // namespace mac
