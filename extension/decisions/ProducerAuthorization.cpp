#include "decisions/ProducerAuthorization.h"

#include "KestroStreamContract.h"

namespace kestro {

namespace {

// A string constant of the requirement language: quoted, with the quote and
// the backslash escaped, so a setting can never end the string early.
std::string quoted(std::string_view text) {
  std::string result = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      result += '\\';
    }
    result += c;
  }
  return result + '"';
}

}  // namespace

std::string producerCodeRequirement(std::string_view applicationIdentifier, std::string_view team) {
  return "anchor apple generic and identifier " + quoted(applicationIdentifier) +
         " and certificate leaf[subject.OU] = " + quoted(team);
}

const std::string& producerCodeRequirement() {
  static const std::string requirement = producerCodeRequirement(applicationBundleIdentifier, teamIdentifier);
  return requirement;
}

bool isOurApplication(const mac::CMIOExtensionClient& client) {
  return client.satisfiesCodeRequirement(producerCodeRequirement());
}

}  // namespace kestro
