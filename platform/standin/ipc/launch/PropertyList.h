// Flat property lists of strings, in the XML form that bundles keep their
// Info.plist in: read with libxml2 (no network, no entity expansion, no
// messages), written whole through a temporary file and a rename.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace standin::ipc {

using PropertyList = std::map<std::string, std::string>;

// Bundles keep a few short strings; a file past this is not read.
inline constexpr size_t kMaxPropertyListBytes = size_t{1} << 20;

// The string entries of the top dictionary; other values are skipped.
// Nullopt when the file is missing, not a regular file, larger than
// kMaxPropertyListBytes, or not a property list.
std::optional<PropertyList> readPropertyList(const std::string& path);
bool writePropertyList(const std::string& path, const PropertyList& entries);

}  // namespace standin::ipc
