// The stand-in's judge of code requirements. It signs nothing, so it knows
// the one requirement a camera extension needs, Apple's anchor with an
// identifier and a team, spelled as the platform prints it:
//   anchor apple generic and identifier "ID" and certificate leaf[subject.OU] = "TEAM"
// (quotes and backslashes in ID and TEAM escaped with a backslash), and holds
// a client's simulated identity to it. Any other text is a requirement it
// cannot judge, and like an unreadable one on the platform, no client meets it.
#pragma once

#include <mac/CMIOExtension.h>

#include <string>

namespace standin::framework {

// An unsigned identity (no team) meets no requirement.
bool codeRequirementAdmits(const std::string& requirement, const mac::ClientCodeIdentity& identity);

}  // namespace standin::framework
