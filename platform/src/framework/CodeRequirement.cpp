/*
 * Decides whether a client's signing identity meets a code requirement written in one fixed form:
 * generic Apple anchor, identifier, then team. Text of another form is refused.
 */
#include "CodeRequirement.h"

#include <optional>
#include <regex>

namespace standin::framework {

namespace {

// A quoted string of the requirement language, its escapes undone.
std::optional<std::string> unquoted(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // The backslash is dropped and the next character kept, so \" becomes a plain quote; a
      // backslash at the end has nothing to escape.
      if (++i == text.size()) {
        return std::nullopt;
      }
    }
    result += text[i];
  }
  return result;
}

}  // namespace

bool codeRequirementAdmits(const std::string& requirement, const mac::ClientCodeIdentity& identity) {
  static const std::regex shape(
      R"re(^\s*anchor\s+apple\s+generic\s+and\s+identifier\s+"((?:[^"\\]|\\.)*)"\s+and\s+)re"
      R"re(certificate\s+leaf\s*\[\s*subject\.OU\s*\]\s*=\s*"((?:[^"\\]|\\.)*)"\s*$)re");
  std::smatch match;
  if (!std::regex_match(requirement, match, shape)) {
    return false;
  }
  const auto identifier = unquoted(match[1].str());
  const auto team = unquoted(match[2].str());
  // Two empty teams would compare equal below, so a client without a team is refused first.
  if (!identifier || !team || identity.teamIdentifier.empty()) {
    return false;
  }
  return identity.signingIdentifier == *identifier && identity.teamIdentifier == *team;
}

}  // namespace standin::framework
