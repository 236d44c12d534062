// The code requirement our application's signature must meet, as the
// platform's Security framework will compile it from the build settings.
#include <gtest/gtest.h>

#include "KestroStreamContract.h"
#include "decisions/ProducerAuthorization.h"

namespace kestro {
namespace {

TEST(ExtensionProducerRequirement, NamesApplesAnchorOurIdentifierAndOurTeam) {
  EXPECT_EQ(producerCodeRequirement("com.kestro.live", "ABCDE12345"),
            R"(anchor apple generic and identifier "com.kestro.live" and certificate leaf[subject.OU] = "ABCDE12345")");
  EXPECT_EQ(producerCodeRequirement(),
            producerCodeRequirement(applicationBundleIdentifier, teamIdentifier))
      << "the build settings feed the requirement";
}

TEST(ExtensionProducerRequirement, ASettingCannotEndItsStringEarly) {
  EXPECT_EQ(producerCodeRequirement(R"(com.x" or identifier "evil)", R"(T\)"),
            R"(anchor apple generic and identifier "com.x\" or identifier \"evil" and certificate leaf[subject.OU] = "T\\")");
}

}  // namespace
}  // namespace kestro
