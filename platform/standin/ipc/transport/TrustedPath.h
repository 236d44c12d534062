// Paths that only this user (and root) can change, checked the way ssh's
// strict modes check a key file's folders: every entry that naming the path
// passes through, every link followed included, belongs to root or to this
// process's user; a folder that someone else may write is taken only with the
// sticky bit (as /tmp has), where nobody can rename or remove what is ours;
// the file at the end is writable by nobody else at all. A group write bit
// counts as someone else's unless the group is this process's own group.
//
// What was checked is then used through the descriptor the walk opened, never
// by its path again.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "FileDescriptor.h"

namespace standin::ipc {

enum class PathEntry {
  Folder,  // a folder the path passes through
  Link,    // a link the path follows
  End,     // what the path names
};

struct EntryStatus {
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// Why that entry cannot be trusted by `user` of `group`, or nullopt. The
// reason reads after the entry's name ("… belongs to another user").
std::optional<std::string> refuseEntry(const EntryStatus& status, PathEntry entry, uid_t user, gid_t group);

struct TrustedOpening {
  FileDescriptor file;     // an O_PATH descriptor of what the path names, when trusted
  bool missing = false;    // some part of the path does not exist
  std::string refusal;     // why not, naming the entry ("\"/a/b\" belongs to another user")
};

// Walks the absolute path one entry at a time from "/", checking each with
// refuseEntry for this process's effective user and group.
TrustedOpening openTrusted(std::string_view path);

// The same check of every folder above `path` (not of `path` itself, which
// need not exist): nullopt when they are all safe, or missing.
std::optional<std::string> refuseAncestors(std::string_view path);

// The path a descriptor names now (for records and messages, not for opening).
std::string pathOfDescriptor(int fd);

}  // namespace standin::ipc
