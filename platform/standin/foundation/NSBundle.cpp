/*
 * Answers main bundle queries from one process-wide setting. A path given to setMainBundlePath
 * wins over the default until it is reset.
 */
#include <mac/NSBundle.h>
#include <StandIn/FoundationControl.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include "support/SharedInstance.h"

namespace {

// An empty variable counts as unset. Next comes the directory of the executable, so /opt/demo/tool
// gives /opt/demo, and if the link cannot be read, the current directory.
std::string defaultBundlePath() {
  if (const char* named = std::getenv("KESTRO_STANDIN_MAIN_BUNDLE"); named != nullptr && named[0] != '\0') {
    return named;
  }
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return std::filesystem::current_path(error).string();
  }
  return executable.parent_path().string();
}

struct BundleSetting {
  std::mutex mutex;
  std::optional<std::string> path;  // set by tests; guarded by mutex
  // Worked out once, when the setting is first used; later changes to the environment or current
  // directory do not alter it. Being const, it needs no lock.
  const std::string defaultPath = defaultBundlePath();
};

BundleSetting& setting() {
  static kestro::NeverDestroyed<BundleSetting> instance;
  return instance.get();
}

}  // namespace

namespace mac {

std::shared_ptr<NSBundle> NSBundle::mainBundle() { return standin::support::sharedInstance<NSBundle>(); }

std::string NSBundle::bundlePath() const {
  BundleSetting& bundle = setting();
  std::lock_guard guard(bundle.mutex);
  // Returns a copy made under the lock. An empty string that was set still counts as set.
  return bundle.path.value_or(bundle.defaultPath);
}

std::shared_ptr<NSURL> NSBundle::bundleURL() const { return NSURL::fileURLWithPath(bundlePath()); }

}  // namespace mac

namespace standin::foundation {

void setMainBundlePath(std::string path) {
  BundleSetting& bundle = setting();
  std::lock_guard guard(bundle.mutex);
  bundle.path = std::move(path);
}

void resetMainBundlePath() {
  BundleSetting& bundle = setting();
  std::lock_guard guard(bundle.mutex);
  bundle.path.reset();
}

}  // namespace standin::foundation
