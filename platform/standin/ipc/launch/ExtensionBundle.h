// A system extension as an application bundle carries it:
//   <app>/Contents/Library/SystemExtensions/<identifier>.systemextension/
//     Contents/Info.plist           CFBundleIdentifier, CFBundleVersion, CFBundleExecutable,
//                                   CFBundlePackageType SYSX (the build renders it: build/packaging/Info.plist)
//     Contents/MacOS/<executable>   the program
// Paths under "/Applications/" are the stand-in's mapped folder.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/transport/FileDescriptor.h"

namespace standin::ipc {

struct ExtensionBundle {
  std::string identifier;
  std::optional<std::string> version;
  std::string program;  // real path of the executable, for records and messages
  // The executable as it was checked: started from this, never from the path.
  std::shared_ptr<FileDescriptor> programFile;
};

// Reverse-DNS letters, digits, '-', '_' and '.', not starting with a dot and
// without "..": an identifier that cannot leave the folder it names.
bool isBundleIdentifier(std::string_view identifier);

// The extension's bundle inside the application, as the platform names it.
std::string extensionBundlePath(std::string_view applicationPath, std::string_view identifier);

enum class BundleProblem { None, Missing, Invalid };
struct BundleReading {
  std::optional<ExtensionBundle> bundle;
  BundleProblem problem = BundleProblem::None;
  std::string detail;  // what is wrong, for an error's description
};
// Reads the extension of that identifier from the application bundle. Every
// folder and link on the way to the bundle's Info.plist and program must be
// safe from other users (TrustedPath.h), or the bundle is not valid.
BundleReading readExtensionBundle(std::string_view applicationPath, std::string_view identifier);

// Lays out such a bundle around an existing program (linked, not copied);
// false with the reason in `error` when a file cannot be made.
bool writeExtensionBundle(std::string_view applicationPath, std::string_view identifier,
                          std::optional<std::string> version, const std::string& program, std::string& error);

}  // namespace standin::ipc
