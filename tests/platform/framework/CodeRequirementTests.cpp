// The stand-in holds a client's simulated signature to a code requirement
// as the platform holds a real one: identifier and team must both match.
#include <gtest/gtest.h>

#include <StandIn/ExtensionClient.h>

namespace {

// Names an anchor, an identifier and a team, in this form. The texts in the second test depart
// from it by leaving parts out, adding to it or not closing a string.
const std::string kRequirement =
    R"(anchor apple generic and identifier "com.kestro.live" and certificate leaf[subject.OU] = "ABCDE12345")";

// Each row but the first changes or drops one part of the identity or both, so a check that looked
// at only the identifier or only the team would accept a wrong row.
TEST(CodeRequirement, OnlyTheNamedIdentifierSignedByTheNamedTeamMeetsIt) {
  struct Case {
    const char* what;
    mac::ClientCodeIdentity identity;
    bool meets;
  };
  const Case cases[] = {
      {"ours", {"com.kestro.live", "ABCDE12345"}, true},
      {"our identifier, another team", {"com.kestro.live", "OTHERTEAM1"}, false},
      {"another identifier, our team", {"com.example.recorder", "ABCDE12345"}, false},
      {"our identifier, unsigned", {"com.kestro.live", ""}, false},
      {"unsigned", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto client = standin::framework::makeExtensionClient(c.what, c.identity);
    EXPECT_EQ(client->satisfiesCodeRequirement(kRequirement), c.meets);
  }
}

TEST(CodeRequirement, ARequirementItCannotReadIsMetByNoOne) {
  // This client meets the full requirement, so a refusal below can come only from the text.
  const auto ours = standin::framework::makeExtensionClient("ours", {"com.kestro.live", "ABCDE12345"});
  for (const std::string& text : {
           std::string(),
           std::string(R"(identifier "com.kestro.live")"),
           std::string(R"(anchor apple generic and identifier "com.kestro.live")"),
           kRequirement + " or anchor apple",
           std::string(R"(anchor apple generic and identifier "com.kestro.live" and certificate leaf[subject.OU] = "ABCDE12345)"),
       }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ours->satisfiesCodeRequirement(text));
  }
  // Escaped quotes are part of the string, not its end.
  const auto quoted = standin::framework::makeExtensionClient("quoted", {R"(a"b)", "T1"});
  // The identifier in the text reads as a"b. A reader that ended the string at the first quote
  // would get a shorter identifier and stray text behind it.
  EXPECT_TRUE(quoted->satisfiesCodeRequirement(
      R"(anchor apple generic and identifier "a\"b" and certificate leaf[subject.OU] = "T1")"));
}

}  // namespace
