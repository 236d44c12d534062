#include "activation/ReplacementRules.h"

namespace kestro::bridge {

ReplacementAnswer DecideReplacement(const std::optional<std::string>& installedVersion,
                                    const std::optional<std::string>& bundledVersion, const VersionOrder& order) {
  if (!installedVersion || !bundledVersion) {
    return ReplacementAnswer::cancel;
  }
  return order(*installedVersion, *bundledVersion) < 0 ? ReplacementAnswer::replace : ReplacementAnswer::cancel;
}

bool InstalledIsEqualOrNewer(const std::optional<std::string>& installedVersion,
                             const std::optional<std::string>& bundledVersion, const VersionOrder& order) {
  return installedVersion && bundledVersion && order(*installedVersion, *bundledVersion) >= 0;
}

}  // namespace kestro::bridge
