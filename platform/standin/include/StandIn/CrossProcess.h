// The stand-in across processes, for tests, tools and demos. Processes of one
// machine meet in the runtime folder (KESTRO_STANDIN_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/kestro-standin, else /tmp/kestro-standin-<uid>): a process
// that starts a camera extension service publishes its devices there, and
// every other process lists them through the CoreMediaIO hardware interface
// and capture-device discovery, and uses their streams. See
// platform/standin/ipc/README.md.
#pragma once

#include <CoreMedia/CoreMedia.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin::crossprocess {

// The runtime folder; empty when it cannot be had safely (another user's, or
// not a folder): nothing is published or found then. A look makes nothing: a
// folder not there yet is named all the same.
std::string runtimeFolder();
// Where a path under the stand-in's "/Applications/" lies on disk (the
// runtime folder's "Applications"); other paths are returned as they are.
std::string mappedPath(std::string_view path);

// Lays out the system extension `identifier` in the application bundle, as
// the system-extension manager looks for it: an Info.plist with the
// identifier, the version (CFBundleVersion, when given) and the executable,
// beside a link to `program`. False, with the reason, when it cannot.
bool writeExtensionBundle(std::string_view applicationPath, std::string_view identifier,
                          std::optional<std::string> version, const std::string& program, std::string& error);

// The process of the extension that the manager started for `identifier`,
// while it runs.
std::optional<pid_t> activeExtensionProcess(const std::string& identifier);

// For a sample read from another process's source stream: the host time in
// nanoseconds that the publisher sent it with.
std::optional<uint64_t> sentHostTime(CMSampleBufferRef sample);

}  // namespace standin::crossprocess
