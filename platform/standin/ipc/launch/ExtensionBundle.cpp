/*
 * Reads an extension's bundle out of an application, and lays one out in the same shape around an
 * existing program. Reading goes from the identifier to the folder, then Info.plist, then the
 * executable it names, and stops at the first thing wrong with a reason in the result. What it
 * hands on is the open descriptor of the program it examined, so a later change at the path does
 * not matter. Both directions share the path rule and the property keys.
 */
#include "ExtensionBundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "ipc/transport/RuntimeFolder.h"
#include "ipc/transport/TrustedPath.h"
#include "PropertyList.h"

namespace standin::ipc {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIdentifierKey = "CFBundleIdentifier";
constexpr const char* kVersionKey = "CFBundleVersion";
constexpr const char* kExecutableKey = "CFBundleExecutable";
constexpr const char* kPackageTypeKey = "CFBundlePackageType";
constexpr const char* kSystemExtensionType = "SYSX";

// The name is joined onto Contents/MacOS: "../x" would climb out of that folder, and an absolute
// "/bin/x" would replace the whole path, as std::filesystem joins them.
bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

// Compares plain ASCII ranges, so the locale has no say. "com.example.net-1" passes; ".com",
// "com..example" and anything with a slash fail.
bool isBundleIdentifier(std::string_view identifier) {
  if (identifier.empty() || identifier.size() > 255 || identifier.front() == '.' ||
      identifier.find("..") != std::string_view::npos) {
    return false;
  }
  return std::all_of(identifier.begin(), identifier.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

std::string extensionBundlePath(std::string_view applicationPath, std::string_view identifier) {
  std::string path(applicationPath);
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path + "/Contents/Library/SystemExtensions/" + std::string(identifier) + ".systemextension";
}

// The problem is Missing when the identifier is malformed or no such folder exists, and Invalid
// when the folder is there but something about it is unacceptable. The bundle is set only when the
// problem is None.
BundleReading readExtensionBundle(std::string_view applicationPath, std::string_view identifier) {
  BundleReading reading;
  if (!isBundleIdentifier(identifier)) {
    reading.problem = BundleProblem::Missing;
    // Appended, not "\"" + std::string(identifier): GCC 12's optimiser falsely
    // warns (-Wrestrict) about the insert at the front that operator+ makes there.
    reading.detail = std::string(1, '"').append(identifier).append("\" is not a bundle identifier");
    return reading;
  }
  const fs::path bundle = mapApplicationsPath(extensionBundlePath(applicationPath, identifier));
  const TrustedOpening folder = openTrusted(bundle.string());
  struct stat status {};
  // An opening that was refused has neither a file nor the missing flag, so it passes this test
  // and is reported as Invalid below.
  if (folder.missing || (folder.file && (fstat(folder.file.get(), &status) != 0 || !S_ISDIR(status.st_mode)))) {
    reading.problem = BundleProblem::Missing;
    reading.detail = "the app has no " + std::string(identifier) + ".systemextension";
    return reading;
  }
  // Set ahead of the checks, so that each early return below needs to fill in only the detail; it
  // goes back to None once all have passed.
  reading.problem = BundleProblem::Invalid;
  if (!folder.file) {
    reading.detail = "it is not safe from other users: " + folder.refusal;
    return reading;
  }
  // Read through the descriptor the check opened.
  const TrustedOpening infoFile = openTrusted((bundle / "Contents" / "Info.plist").string());
  if (!infoFile.file && !infoFile.missing) {
    reading.detail = "its Contents/Info.plist is not safe from other users: " + infoFile.refusal;
    return reading;
  }
  // A second lookup by path could find another file than the one checked. A missing file joins the
  // unreadable ones in the test below.
  const auto info = infoFile.file ? readPropertyList("/proc/self/fd/" + std::to_string(infoFile.file.get()))
                                  : std::nullopt;
  if (!info) {
    reading.detail = "its Contents/Info.plist is missing, unreadable or larger than 1 MiB";
    return reading;
  }
  auto entry = [&](const char* key) -> std::optional<std::string> {
    auto found = info->find(key);
    return found == info->end() ? std::nullopt : std::optional(found->second);
  };
  // An absent key gives nullopt, which differs from every string, so one comparison catches both a
  // missing and a wrong value.
  if (entry(kIdentifierKey) != std::string(identifier)) {
    reading.detail = "its CFBundleIdentifier is not " + std::string(identifier);
    return reading;
  }
  // The platform takes only a bundle that says it is a system extension.
  if (entry(kPackageTypeKey) != std::string(kSystemExtensionType)) {
    reading.detail = "its CFBundlePackageType is not SYSX";
    return reading;
  }
  const auto executable = entry(kExecutableKey);
  if (!executable || !isPlainFileName(*executable)) {
    reading.detail = "its CFBundleExecutable is missing or not a file name";
    return reading;
  }
  TrustedOpening program = openTrusted((bundle / "Contents" / "MacOS" / *executable).string());
  if (!program.file && !program.missing) {
    reading.detail = "Contents/MacOS/" + *executable + " is not safe from other users: " + program.refusal;
    return reading;
  }
  const std::string opened = program.file ? "/proc/self/fd/" + std::to_string(program.file.get()) : std::string();
  // The order matters: fstat needs an open file, and the regular file test comes before access
  // because X_OK also succeeds on a folder that may be searched.
  if (!program.file || fstat(program.file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      access(opened.c_str(), X_OK) != 0) {
    reading.detail = "Contents/MacOS/" + *executable + " is not an executable program";
    return reading;
  }
  reading.problem = BundleProblem::None;
  // Taken before the descriptor is moved into the bundle on the next statement. Contents/MacOS may
  // hold a link, as writeExtensionBundle makes, so this can lie outside the bundle.
  const std::string real = pathOfDescriptor(program.file.get());
  reading.bundle = ExtensionBundle{std::string(identifier), entry(kVersionKey), real,
                                   std::make_shared<FileDescriptor>(std::move(program.file))};
  return reading;
}

// Can be run again over an existing bundle: folders are kept, the link and Info.plist are
// replaced. A failure part way leaves what was already made.
bool writeExtensionBundle(std::string_view applicationPath, std::string_view identifier,
                          std::optional<std::string> version, const std::string& program, std::string& error) {
  if (!isBundleIdentifier(identifier)) {
    error = "\"" + std::string(identifier) + "\" is not a bundle identifier";
    return false;
  }
  const fs::path bundle = mapApplicationsPath(extensionBundlePath(applicationPath, identifier));
  const std::string executable = fs::path(program).filename().string();
  std::error_code failure;
  fs::create_directories(bundle / "Contents" / "MacOS", failure);
  if (failure) {
    error = "cannot make " + bundle.string() + ": " + failure.message();
    return false;
  }
  const fs::path link = bundle / "Contents" / "MacOS" / executable;
  // create_symlink fails on a name that exists, so an earlier link goes first; only the link is
  // removed, not its target. Having nothing to remove is no error.
  fs::remove(link, failure);
  // Made absolute because a relative target would be resolved from the link's own folder, not from
  // the current directory.
  fs::create_symlink(fs::absolute(program, failure), link, failure);
  if (failure) {
    error = "cannot link " + link.string() + ": " + failure.message();
    return false;
  }
  PropertyList info{{kIdentifierKey, std::string(identifier)},
                    {kExecutableKey, executable},
                    {kPackageTypeKey, kSystemExtensionType}};
  // Left out rather than written empty, so reading the bundle back gives no version.
  if (version) {
    info[kVersionKey] = *version;
  }
  // Written last, so a new bundle does not read as valid before its program is in place.
  if (!writePropertyList(bundle / "Contents" / "Info.plist", info)) {
    error = "cannot write " + (bundle / "Contents" / "Info.plist").string();
    return false;
  }
  return true;
}

}  // namespace standin::ipc
