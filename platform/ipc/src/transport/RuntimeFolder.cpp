/*
 * Picks the runtime folder, makes it private to the current user and maps application paths into
 * it. The path comes from the environment or a fallback under /tmp, and both the folder and its
 * subfolders pass the same ownership and permission checks before their path is handed out. A
 * refusal becomes nullopt plus one message on stderr, or the reason itself for callers of
 * runtimeFolderRefusal.
 */
#include "RuntimeFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

namespace standin::ipc {
namespace {

// Why a folder only this user can enter cannot be had: made if missing
// (with its parents), tightened if it is ours, refused if it is someone
// else's or not a folder. Nullopt when it is fine.
std::optional<std::string> refusePrivateFolder(const std::string& path) {
  if (path.empty() || path.front() != '/') {
    return "\"" + path + "\" is not an absolute path";
  }
  // An existing folder also makes mkdir fail, so only a missing parent is handled here; the checks
  // below judge whatever is now at the path.
  if (mkdir(path.c_str(), 0700) != 0 && errno == ENOENT) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    mkdir(path.c_str(), 0700);
  }
  struct stat status {};
  // lstat looks at the link itself, so even a link to a folder of this user is refused.
  if (lstat(path.c_str(), &status) != 0) {
    return "\"" + path + "\" cannot be made (" + std::strerror(errno) + ")";
  }
  if (S_ISLNK(status.st_mode)) {
    return "\"" + path + "\" is a link";
  }
  if (!S_ISDIR(status.st_mode)) {
    return "\"" + path + "\" is not a folder";
  }
  if (status.st_uid != geteuid()) {
    return "\"" + path + "\" belongs to another user";
  }
  // Mode 0755 leaves 055 under the mask and is tightened to 0700; mode 0700 leaves 0 and is not
  // touched.
  if ((status.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) {
    return "\"" + path + "\" cannot be made private";
  }
  return std::nullopt;
}

bool ensurePrivateFolder(const std::string& path) {
  auto refusal = refusePrivateFolder(path);
  if (!refusal) {
    return true;
  }
  static std::mutex mutex;
  static std::set<std::string> told;
  std::lock_guard lock(mutex);
  // insert reports whether the text is new, so each distinct refusal is printed once per process
  // however often callers retry.
  if (told.insert(*refusal).second) {
    std::fprintf(stderr, "kestro stand-in: runtime folder refused: %s\n", refusal->c_str());
  }
  return false;
}

}  // namespace

// An empty configured value counts as unset, and a relative XDG value is skipped. A relative
// configured value is returned as it is and refused later by refusePrivateFolder. With neither
// set, uid 501 gives /tmp/kestro-standin-501.
std::string chooseRuntimeFolder(const char* configured, const char* xdgRuntimeDir, unsigned uid) {
  if (configured != nullptr && configured[0] != '\0') {
    return configured;
  }
  if (xdgRuntimeDir != nullptr && xdgRuntimeDir[0] == '/') {
    return std::string(xdgRuntimeDir) + "/kestro-standin";
  }
  return "/tmp/kestro-standin-" + std::to_string(uid);
}

std::string runtimeFolderPath() {
  return chooseRuntimeFolder(std::getenv("KESTRO_STANDIN_RUNTIME_DIR"), std::getenv("XDG_RUNTIME_DIR"), geteuid());
}

std::optional<std::string> runtimeFolder() {
  std::string path = runtimeFolderPath();
  // With a trailing slash lstat would follow a link instead of seeing it, so the slashes go before
  // the check.
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  if (!ensurePrivateFolder(path)) {
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> runtimeSubfolder(std::string_view name) {
  auto root = runtimeFolder();
  if (!root) {
    return std::nullopt;
  }
  std::string path = *root + "/" + std::string(name);
  if (!ensurePrivateFolder(path)) {
    return std::nullopt;
  }
  return path;
}

// Prints nothing, but it is no pure query: the checks create missing folders and tighten loose
// modes. An empty subfolder checks the root alone.
std::optional<std::string> runtimeFolderRefusal(std::string_view subfolder) {
  std::string path = runtimeFolderPath();
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  if (auto refusal = refusePrivateFolder(path)) {
    return refusal;
  }
  return subfolder.empty() ? std::nullopt : refusePrivateFolder(path + "/" + std::string(subfolder));
}

std::string mapApplicationsPathIn(std::string_view path, std::string_view runtimeFolder) {
  if (!path.starts_with(kApplicationsPrefix)) {
    return std::string(path);
  }
  // With runtime folder /run/x, a path whose rest after the prefix is Demo.app becomes
  // /run/x/Applications/Demo.app.
  return std::string(runtimeFolder) + "/Applications/" + std::string(path.substr(kApplicationsPrefix.size()));
}

std::string mapApplicationsPath(std::string_view path) {
  if (!path.starts_with(kApplicationsPrefix)) {
    return std::string(path);
  }
  // The mapped folder is made on first need, so a bundle can be put there.
  auto root = runtimeFolder();
  // Without a usable folder the path comes back unmapped, so the caller then looks at the real
  // location.
  if (!root || !runtimeSubfolder("Applications")) {
    return std::string(path);
  }
  return mapApplicationsPathIn(path, *root);
}

}  // namespace standin::ipc
