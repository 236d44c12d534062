// Whether an activation replaces the extension that is already installed.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kestro::bridge {

enum class ReplacementAnswer { cancel = 0, replace = 1 };

// The platform's numeric string order (compare:options: with numeric
// search): negative when `a` sorts before `b`, 0 when equal, positive after.
using VersionOrder = std::function<long(const std::string& a, const std::string& b)>;

// Replace only when the installed version sorts strictly before the bundled
// one. A version that is absent on either side cancels without being
// compared: there is nothing to order it by.
ReplacementAnswer DecideReplacement(const std::optional<std::string>& installedVersion,
                                    const std::optional<std::string>& bundledVersion, const VersionOrder& order);

// Both versions are known and the installed one sorts with or after the
// bundled one: a cancel then keeps an extension that serves as well.
bool InstalledIsEqualOrNewer(const std::optional<std::string>& installedVersion,
                             const std::optional<std::string>& bundledVersion, const VersionOrder& order);

}  // namespace kestro::bridge
