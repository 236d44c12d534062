#include "RuntimeFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace standin::ipc {
namespace {

// A folder only this user can enter: made if missing (with its parents),
// tightened if it is ours, refused if it is someone else's or not a folder.
bool ensurePrivateFolder(const std::string& path) {
  if (path.empty() || path.front() != '/') {
    return false;
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno == ENOENT) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    mkdir(path.c_str(), 0700);
  }
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid()) {
    return false;
  }
  if ((status.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) {
    return false;
  }
  return true;
}

}  // namespace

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

std::string mapApplicationsPathIn(std::string_view path, std::string_view runtimeFolder) {
  if (!path.starts_with(kApplicationsPrefix)) {
    return std::string(path);
  }
  return std::string(runtimeFolder) + "/Applications/" + std::string(path.substr(kApplicationsPrefix.size()));
}

std::string mapApplicationsPath(std::string_view path) {
  if (!path.starts_with(kApplicationsPrefix)) {
    return std::string(path);
  }
  // The mapped folder is made on first need, so a bundle can be put there.
  auto root = runtimeFolder();
  if (!root || !runtimeSubfolder("Applications")) {
    return std::string(path);
  }
  return mapApplicationsPathIn(path, *root);
}

}  // namespace standin::ipc
