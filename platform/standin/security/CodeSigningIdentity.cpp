#include "CodeSigningIdentity.h"

namespace standin::framework {

namespace {

void appendQuoted(std::string& text, const std::string& value) {
  text += '"';
  for (const char c : value) {
    if (c == '"' || c == '\\') {
      text += '\\';
    }
    text += c;
  }
  text += '"';
}

}  // namespace

// Checked on every start of the sink and every turn of its loop, so it
// compares text rather than parse the requirement each time.
bool codeRequirementAdmits(const std::string& requirement, const mac::ClientCodeIdentity& identity) {
  if (identity.teamIdentifier.empty()) {
    return false;
  }
  std::string met = "anchor apple generic and identifier ";
  appendQuoted(met, identity.signingIdentifier);
  met += " and certificate leaf[subject.OU] = ";
  appendQuoted(met, identity.teamIdentifier);
  return requirement == met;
}

}  // namespace standin::framework
