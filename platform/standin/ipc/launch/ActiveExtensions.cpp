/*
 * Keeps one property list per extension identifier in the runtime folder, with a lock file beside
 * it. Recording writes the process's pid and start time; finding reads them back and deletes the
 * record unless that same process still runs. The record functions take no lock themselves, so a
 * caller that looks and then changes something must hold the one from lockExtension throughout.
 */
#include "ActiveExtensions.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "ipc/transport/RuntimeFolder.h"
#include "PropertyList.h"

namespace standin::ipc {
namespace {

std::optional<std::string> recordPath(const std::string& identifier, const char* suffix,
                                      Making making = Making::Make) {
  auto folder = runtimeSubfolder("extensions", making);
  if (!folder) {
    return std::nullopt;
  }
  return *folder + "/" + identifier + suffix;
}

template <typename Number>
std::optional<Number> number(const PropertyList& entries, const char* key) {
  auto found = entries.find(key);
  if (found == entries.end()) {
    return std::nullopt;
  }
  Number value{};
  const std::string& text = found->second;
  // The whole text must be the number: "12x" stops at the x and is refused, as are an empty text
  // and a value too large for the type.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<ActiveExtension> findActiveExtension(const std::string& identifier) {
  auto path = recordPath(identifier, ".plist", Making::ReadOnly);
  if (!path) {
    return std::nullopt;
  }
  auto entries = readPropertyList(*path);
  if (!entries) {
    return std::nullopt;
  }
  const auto pid = number<pid_t>(*entries, "pid");
  const auto startTime = number<uint64_t>(*entries, "startTime");
  // The zeros only fill the gap until the check below, which drops a record lacking either number.
  ActiveExtension extension{identifier, {pid.value_or(0), startTime.value_or(0)}, std::nullopt, std::nullopt, {}};
  const auto keeperPid = number<pid_t>(*entries, "keeperPid");
  const auto keeperStartTime = number<uint64_t>(*entries, "keeperStartTime");
  // Half an identity could match a reused pid, so the keeper counts only with both numbers.
  if (keeperPid && keeperStartTime) {
    extension.keeper = ProcessIdentity{*keeperPid, *keeperStartTime};
  }
  if (auto version = entries->find("version"); version != entries->end()) {
    extension.version = version->second;
  }
  if (auto program = entries->find("program"); program != entries->end()) {
    extension.program = program->second;
  }
  // If pid 500 was recorded with start time 9000 and pid 500 now has 12000, the number was reused
  // and the record is stale.
  if (!pid || !startTime || !isRunning(extension.process)) {
    unlink(path->c_str());
    return std::nullopt;
  }
  return extension;
}

bool recordActiveExtension(const ActiveExtension& extension) {
  auto path = recordPath(extension.identifier, ".plist");
  if (!path) {
    return false;
  }
  PropertyList entries{{"pid", std::to_string(extension.process.pid)},
                       {"startTime", std::to_string(extension.process.startTime)},
                       {"program", extension.program}};
  if (extension.version) {
    entries["version"] = *extension.version;
  }
  if (extension.keeper) {
    entries["keeperPid"] = std::to_string(extension.keeper->pid);
    entries["keeperStartTime"] = std::to_string(extension.keeper->startTime);
  }
  return writePropertyList(*path, entries);
}

void forgetActiveExtension(const std::string& identifier) {
  // Makes nothing: the folder may be gone with the machine it served.
  if (auto path = recordPath(identifier, ".plist", Making::ReadOnly)) {
    unlink(path->c_str());
  }
}

std::shared_ptr<FileDescriptor> lockExtension(const std::string& identifier, Making making) {
  auto path = recordPath(identifier, ".lock", making);
  if (!path) {
    return nullptr;
  }
  // Each call opens the file anew, so flock also keeps threads of one process apart, and a holder
  // that calls again blocks on itself. Without O_CLOEXEC a started program would inherit the
  // descriptor and keep the lock.
  auto fd = std::make_shared<FileDescriptor>(open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!*fd) {
    return nullptr;
  }
  while (flock(fd->get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      return nullptr;
    }
  }
  return fd;
}

}  // namespace standin::ipc
