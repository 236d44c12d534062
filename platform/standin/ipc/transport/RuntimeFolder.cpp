#include "NeverDestroyed.h"
#include "RuntimeFolder.h"
#include "TrustedPath.h"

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
#include <vector>

namespace standin::ipc {
namespace {

// Why a folder only this user can enter cannot be had: made if missing
// (with its parents), tightened if it is ours, refused if it is someone
// else's or not a folder. Nullopt when it is fine.
std::optional<std::string> refusePrivateFolder(const std::string& path, Making making = Making::Make) {
  if (path.empty() || path.front() != '/') {
    return "\"" + path + "\" is not an absolute path";
  }
  if (making == Making::Make && mkdir(path.c_str(), 0700) != 0 && errno == ENOENT) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    mkdir(path.c_str(), 0700);
  }
  struct stat status {};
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
  if ((status.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) {
    return "\"" + path + "\" cannot be made private";
  }
  return std::nullopt;
}

// A folder above the runtime folder that someone else may write lets them
// swap the runtime folder for a link; a sticky one lets nobody rename ours.
// Every folder up to "/" counts, and every link on the way.
std::optional<std::string> refuseParentFolder(const std::string& path) {
  if (auto refusal = refuseAncestors(path)) {
    return "\"" + path + "\" lies under an unsafe folder: " + *refusal;
  }
  return std::nullopt;
}

// What may be told once on standard error: each refusal, the first time.
void tellRefusal(const std::string& refusal) {
  static std::mutex mutex;
  static std::set<std::string> told;
  std::lock_guard lock(mutex);
  if (told.insert(refusal).second) {
    std::fprintf(stderr, "kestro stand-in: runtime folder refused: %s\n", refusal.c_str());
  }
}

std::string trimmedFolderPath() {
  std::string path = runtimeFolderPath();
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

// Descriptors of checked runtime folders, kept for the process's life: the
// paths built on them ("/proc/self/fd/N/...") must never come to name
// another folder. One per folder this process has used.
struct HeldFolder {
  std::string path;
  int fd;
  dev_t device;
  ino_t inode;
};

std::optional<int> heldDescriptor(const std::string& path) {
  struct stat now {};
  if (lstat(path.c_str(), &now) != 0 || !S_ISDIR(now.st_mode)) {
    return std::nullopt;
  }
  static std::mutex mutex;
  static kestro::NeverDestroyed<std::vector<HeldFolder>> held;
  std::lock_guard lock(mutex);
  for (const HeldFolder& folder : held.get()) {
    if (folder.path == path && folder.device == now.st_dev && folder.inode == now.st_ino) {
      return folder.fd;
    }
  }
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat opened {};
  if (fd < 0 || fstat(fd, &opened) != 0 || opened.st_dev != now.st_dev || opened.st_ino != now.st_ino ||
      opened.st_uid != geteuid()) {
    if (fd >= 0) {
      close(fd);
    }
    return std::nullopt;  // changed under us: refused this time
  }
  held->push_back({path, fd, opened.st_dev, opened.st_ino});
  return fd;
}

bool absent(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

// The subfolder, made and checked through the folder's descriptor.
std::optional<std::string> refuseSubfolder(int folder, const std::string& name, const std::string& shownAs,
                                           Making making) {
  if (making == Making::Make) {
    mkdirat(folder, name.c_str(), 0700);
  }
  struct stat status {};
  if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return "\"" + shownAs + "\" cannot be made (" + std::strerror(errno) + ")";
  }
  if (S_ISLNK(status.st_mode)) {
    return "\"" + shownAs + "\" is a link";
  }
  if (!S_ISDIR(status.st_mode)) {
    return "\"" + shownAs + "\" is not a folder";
  }
  if (status.st_uid != geteuid()) {
    return "\"" + shownAs + "\" belongs to another user";
  }
  if ((status.st_mode & 077) != 0 && fchmodat(folder, name.c_str(), 0700, 0) != 0) {
    return "\"" + shownAs + "\" cannot be made private";
  }
  return std::nullopt;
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

std::optional<std::string> runtimeFolder(Making making) {
  const std::string path = trimmedFolderPath();
  if (auto refusal = refuseParentFolder(path)) {
    tellRefusal(*refusal);
    return std::nullopt;
  }
  if (making == Making::ReadOnly && absent(path)) {
    return std::nullopt;
  }
  if (auto refusal = refusePrivateFolder(path, making)) {
    // Gone meanwhile is still nothing to find, not a fault.
    if (making == Making::Make || !absent(path)) {
      tellRefusal(*refusal);
    }
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> runtimeSubfolder(std::string_view name, Making making) {
  auto root = runtimeFolder(making);
  if (!root) {
    return std::nullopt;
  }
  if (making == Making::ReadOnly && absent(*root + "/" + std::string(name))) {
    return std::nullopt;
  }
  const std::optional<int> fd = heldDescriptor(*root);
  if (!fd) {
    tellRefusal("\"" + *root + "\" changed while it was checked");
    return std::nullopt;
  }
  const std::string shownAs = *root + "/" + std::string(name);
  if (auto refusal = refuseSubfolder(*fd, std::string(name), shownAs, making)) {
    if (making == Making::Make || !absent(shownAs)) {
      tellRefusal(*refusal);
    }
    return std::nullopt;
  }
  return "/proc/self/fd/" + std::to_string(*fd) + "/" + std::string(name);
}

std::optional<std::string> runtimeFolderRefusal(std::string_view subfolder, Making making) {
  const std::string path = trimmedFolderPath();
  if (auto refusal = refuseParentFolder(path)) {
    return refusal;
  }
  if (making == Making::ReadOnly && absent(path)) {
    return std::nullopt;
  }
  if (auto refusal = refusePrivateFolder(path, making)) {
    return refusal;
  }
  if (subfolder.empty()) {
    return std::nullopt;
  }
  const std::string below = path + "/" + std::string(subfolder);
  if (making == Making::ReadOnly && absent(below)) {
    return std::nullopt;
  }
  return refusePrivateFolder(below, making);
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
  // Checked as far as it is there; a folder not there yet maps all the same,
  // and nothing is found in it.
  const std::string root = trimmedFolderPath();
  const bool refused = !absent(root + "/Applications") ? !runtimeSubfolder("Applications", Making::ReadOnly)
                                                       : !absent(root) && !runtimeFolder(Making::ReadOnly);
  return refused ? std::string(path) : mapApplicationsPathIn(path, root);
}

}  // namespace standin::ipc
