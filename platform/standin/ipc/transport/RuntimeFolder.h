// The stand-in's runtime folder, where the processes of one machine meet:
// the published endpoints, the records of active extensions, their logs, and
// the folder that the stand-in's "/Applications/" stands for.
//
// KESTRO_STANDIN_RUNTIME_DIR chooses it (read at every call, so a test run
// keeps its own); else $XDG_RUNTIME_DIR/kestro-standin; else
// /tmp/kestro-standin-<uid>. It is made with mode 0700 on first need (a query
// makes nothing: it finds nothing in a folder that is not there). A folder
// that another user owns, or that is not a real folder, is refused, and so is
// one under any folder (or link) that other users may change (TrustedPath.h): nothing
// is published or discovered then.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standin::ipc {

// Whether a look-up makes what is missing. A query (a status, a device list)
// reads only: a missing folder stays missing, and is nullopt without a word.
enum class Making { Make, ReadOnly };

// The folder as configured, whether or not it exists yet.
std::string runtimeFolderPath();
// The folder, made and checked; nullopt when it cannot be had safely.
std::optional<std::string> runtimeFolder(Making making = Making::Make);
// A subfolder of it ("endpoints", "extensions", ...), made and checked likewise,
// as a path through a descriptor of the checked folder ("/proc/self/fd/N/name"):
// what is opened by it stays in that folder even if its path is swapped for a
// link. For opening only; show the folder's own path to people.
std::optional<std::string> runtimeSubfolder(std::string_view name, Making making = Making::Make);
// Why the folder, or that subfolder of it, cannot be used ("… is a link",
// "… belongs to another user"); nullopt when it can. Each refusal is also
// told once on standard error, since callers often can only say what failed
// because of it.
std::optional<std::string> runtimeFolderRefusal(std::string_view subfolder = {}, Making making = Making::Make);

inline constexpr std::string_view kApplicationsPrefix = "/Applications/";

// Where a path under the stand-in's "/Applications/" really lies (in the
// runtime folder's "Applications"); any other path is returned as it is.
// Makes nothing: whoever writes there makes the folder first.
std::string mapApplicationsPath(std::string_view path);

// The pure rules behind the above, for tests.
std::string chooseRuntimeFolder(const char* configured, const char* xdgRuntimeDir, unsigned uid);
std::string mapApplicationsPathIn(std::string_view path, std::string_view runtimeFolder);

}  // namespace standin::ipc
