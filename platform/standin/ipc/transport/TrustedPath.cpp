/*
 * Opens an absolute path one name at a time, checking the owner and mode of each entry through the
 * descriptor just opened for it. openTrusted keeps a queue of names still to visit; a link's
 * target goes to the front of that queue, so the names inside a link meet the same checks as the
 * rest. refuseAncestors runs this walk on the parent folder and keeps just the verdict.
 * pathOfDescriptor stands apart and asks /proc for a name.
 */
#include "TrustedPath.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>

namespace standin::ipc {
namespace {

// As many as the kernel follows in one lookup.
constexpr int kMaxLinks = 40;

// Empty parts are dropped, so "/a//b/" gives "a" and "b", and "/" gives an empty list. The leading
// slash is lost too, so a caller must look at the first character itself to tell absolute from
// relative.
std::deque<std::string> components(std::string_view path) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    if (end > start) {
      parts.emplace_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return parts;
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

EntryStatus statusOf(const struct stat& status) { return {status.st_mode, status.st_uid, status.st_gid}; }

}  // namespace

std::optional<std::string> refuseEntry(const EntryStatus& status, PathEntry entry, uid_t user, gid_t group) {
  // The owner comes first because an owner can change the mode at will, whatever the write bits
  // say now.
  if (status.owner != 0 && status.owner != user) {
    return "belongs to another user";
  }
  if (entry == PathEntry::Link) {
    return std::nullopt;  // a link's own mode means nothing; who may replace it is its folder's matter
  }
  // For a process in group 100, mode 0775 passes on an entry of group 100 and counts as writable
  // by others on one of group 50.
  const bool othersWrite = (status.mode & S_IWOTH) != 0 || ((status.mode & S_IWGRP) != 0 && status.group != group);
  if (!othersWrite) {
    return std::nullopt;
  }
  if (entry == PathEntry::Folder && S_ISDIR(status.mode) && (status.mode & S_ISVTX) != 0) {
    return std::nullopt;
  }
  return entry == PathEntry::Folder ? "may be changed by other users and is not sticky"
                                    : "may be changed by other users";
}

TrustedOpening openTrusted(std::string_view path) {
  TrustedOpening opening;
  if (path.empty() || path.front() != '/') {
    opening.refusal = quoted(std::string(path)) + " is not an absolute path";
    return opening;
  }
  const uid_t user = geteuid();
  const gid_t group = getegid();
  // Leaves the reason in opening.refusal, so on true the caller can return opening as it is.
  auto refused = [&](const struct stat& status, PathEntry entry, const std::string& shown) {
    if (auto reason = refuseEntry(statusOf(status), entry, user, group)) {
      opening.refusal = quoted(shown) + " " + *reason;
      return true;
    }
    return false;
  };
  // Reads errno, so nothing that may change it can come between the failing call and this one.
  // ENOENT alone sets missing, which refuseAncestors relies on.
  auto failed = [&](const std::string& shown) {
    opening.missing = errno == ENOENT;
    opening.refusal = quoted(shown) + (opening.missing ? " does not exist" : std::string(" cannot be opened (") +
                                                                                std::strerror(errno) + ")");
    return std::move(opening);
  };

  FileDescriptor current(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string shown = "/";
  struct stat status {};
  if (!current || fstat(current.get(), &status) != 0) {
    return failed(shown);
  }
  if (refused(status, PathEntry::Folder, shown)) {
    return opening;
  }
  std::deque<std::string> left = components(path);
  int links = 0;
  while (!left.empty()) {
    const std::string name = std::move(left.front());
    left.pop_front();
    if (name == ".") {
      continue;
    }
    if (name == "..") {
      // The kernel resolves ".." from the open folder, after links were followed: behind a link it
      // leads to the parent of the link's target, not to the folder holding the link.
      FileDescriptor parent(openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      shown = std::filesystem::path(shown).parent_path().string();
      if (!parent || fstat(parent.get(), &status) != 0) {
        return failed(shown);
      }
      if (refused(status, PathEntry::Folder, shown)) {
        return opening;
      }
      current = std::move(parent);
      continue;
    }
    const std::string next = joined(shown, name);
    // Opened without following: a link is read and checked before it is followed.
    FileDescriptor entry(openat(current.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry || fstat(entry.get(), &status) != 0) {
      return failed(next);
    }
    if (S_ISLNK(status.st_mode)) {
      if (refused(status, PathEntry::Link, next)) {
        return opening;
      }
      // The count runs over the whole walk, so two links that point at each other end at the 41st
      // step instead of looping forever.
      if (++links > kMaxLinks) {
        opening.refusal = quoted(next) + " leads through too many links";
        return opening;
      }
      char target[PATH_MAX];
      // The empty name reads the very link that was opened and checked, even if another entry has
      // taken its name since.
      const ssize_t length = readlinkat(entry.get(), "", target, sizeof target);
      // A result that fills the buffer may have been cut short, so it is turned down. readlinkat
      // adds no terminator, hence the explicit length below.
      if (length <= 0 || static_cast<size_t>(length) >= sizeof target) {
        return failed(next);
      }
      const std::string_view text(target, static_cast<size_t>(length));
      std::deque<std::string> through = components(text);
      // With "c" still left and a link to "x/y", the queue becomes "x", "y", "c". For a relative
      // target, current is still the folder holding the link, which is where its names start.
      left.insert(left.begin(), through.begin(), through.end());
      if (text.front() == '/') {
        current.reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        // assign(1, c), not = "/": GCC 12 warns falsely (-Wrestrict) about the
        // memcpy that assigning a literal inlines here in a Release build.
        shown.assign(1, '/');
        if (!current) {
          return failed(shown);
        }
      }
      continue;
    }
    const bool last = left.empty();
    if (!last && !S_ISDIR(status.st_mode)) {
      errno = ENOTDIR;
      return failed(next);
    }
    // A directory at the end of the path is checked as a folder too, so the sticky bit can excuse
    // it; End is for everything else.
    if (refused(status, last && !S_ISDIR(status.st_mode) ? PathEntry::End : PathEntry::Folder, next)) {
      return opening;
    }
    current = std::move(entry);
    shown = next;
  }
  opening.file = std::move(current);
  return opening;
}

// For "/a/b/c" the walk covers "/", "/a" and "/a/b".
std::optional<std::string> refuseAncestors(std::string_view path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  if (parent.empty()) {
    return std::nullopt;
  }
  TrustedOpening opening = openTrusted(parent);
  if (opening.file || opening.missing) {
    return std::nullopt;  // safe, or made along with the folder
  }
  return opening.refusal;
}

// Passing an error code keeps read_symlink from throwing; a failure gives an empty string.
std::string pathOfDescriptor(int fd) {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  return error ? std::string() : path.string();
}

}  // namespace standin::ipc
