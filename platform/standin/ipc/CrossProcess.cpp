/*
 * Forwards the cross-process calls to the ipc code and turns its optional results into plain
 * strings, flags and process ids. Asking where the runtime folder is uses ReadOnly access, while
 * writing a bundle may make the folder first.
 */
#include <StandIn/CrossProcess.h>

#include "framework/CrossProcessInterface.h"
#include "ipc/launch/ActiveExtensions.h"
#include "ipc/launch/ExtensionBundle.h"
#include "ipc/transport/RuntimeFolder.h"

namespace standin::crossprocess {

std::string runtimeFolder() {
  // A refused folder gives an empty string, so a caller can tell it from a folder that is merely
  // not there yet, which gives the path it would have.
  if (ipc::runtimeFolderRefusal({}, ipc::Making::ReadOnly)) {
    return {};
  }
  return ipc::runtimeFolder(ipc::Making::ReadOnly).value_or(ipc::runtimeFolderPath());
}

std::string mappedPath(std::string_view path) { return ipc::mapApplicationsPath(path); }

bool writeExtensionBundle(std::string_view applicationPath, std::string_view identifier,
                          std::optional<std::string> version, const std::string& program, std::string& error) {
  // The bundle goes into the checked folder, made now if need be.
  if (!ipc::runtimeSubfolder("Applications")) {
    error = "the stand-in has no usable runtime folder";
    return false;
  }
  return ipc::writeExtensionBundle(applicationPath, identifier, std::move(version), program, error);
}

std::optional<pid_t> activeExtensionProcess(const std::string& identifier) {
  // Text that is not a bundle identifier counts as not active and never reaches the lookup.
  if (!ipc::isBundleIdentifier(identifier)) {
    return std::nullopt;
  }
  auto active = ipc::findActiveExtension(identifier);
  return active ? std::optional(active->process.pid) : std::nullopt;
}

std::optional<uint64_t> sentHostTime(CMSampleBufferRef sample) {
  const auto* object = media::CFObject::as<opaqueCMSampleBuffer>(sample);
  return object == nullptr ? std::nullopt : object->sentHostTime();
}

}  // namespace standin::crossprocess
