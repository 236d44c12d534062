// Which entries on a path another user could change, and the runtime folder
// checked all the way up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "ipc/transport/RuntimeFolder.h"
#include "ipc/transport/TrustedPath.h"

namespace {

using standin::ipc::PathEntry;

// The rule is a function of plain numbers, so rows with entries owned by root or by another user
// need no such files on disk and no special rights.
TEST(TrustedPathRules, OnlyRootAndTheUserMayChangeWhatThePathPasses) {
  constexpr uid_t kUser = 1000;
  constexpr gid_t kGroup = 1000;
  struct Case {
    mode_t mode;
    uid_t owner;
    gid_t group;
    PathEntry entry;
    const char* refusal;  // nullptr: trusted
  };
  // Rows that differ in one value show what decides. A folder of mode 0775 owned by root is
  // refused when its group is 1001, passes when it is the user's own with group 1000, and passes
  // with group 1001 once the sticky bit is set (01775). Ownership counts first: at 01777 a folder
  // of user 1001 is still refused.
  const Case cases[] = {
      {S_IFDIR | 0755, 0, 0, PathEntry::Folder, nullptr},
      {S_IFDIR | 0700, kUser, kGroup, PathEntry::Folder, nullptr},
      {S_IFDIR | 0755, 1001, 1001, PathEntry::Folder, "belongs to another user"},
      {S_IFDIR | 0777, 0, 0, PathEntry::Folder, "may be changed by other users and is not sticky"},
      {S_IFDIR | 01777, 0, 0, PathEntry::Folder, nullptr},                            // as /tmp
      {S_IFDIR | 01777, 1001, 1001, PathEntry::Folder, "belongs to another user"},  // its owner renames anything
      {S_IFDIR | 0775, 0, 1001, PathEntry::Folder, "may be changed by other users and is not sticky"},
      {S_IFDIR | 0775, kUser, kGroup, PathEntry::Folder, nullptr},  // the user's own group
      {S_IFDIR | 01775, 0, 1001, PathEntry::Folder, nullptr},
      {S_IFLNK | 0777, kUser, kGroup, PathEntry::Link, nullptr},
      {S_IFLNK | 0777, 0, 0, PathEntry::Link, nullptr},
      {S_IFLNK | 0777, 1001, 1001, PathEntry::Link, "belongs to another user"},
      {S_IFREG | 0755, 0, 0, PathEntry::End, nullptr},
      {S_IFREG | 0700, kUser, kGroup, PathEntry::End, nullptr},
      {S_IFREG | 0755, 1001, 1001, PathEntry::End, "belongs to another user"},
      {S_IFREG | 0757, 0, 0, PathEntry::End, "may be changed by other users"},
      {S_IFREG | 0775, 0, 1001, PathEntry::End, "may be changed by other users"},
      {S_IFREG | 01777, 0, 0, PathEntry::End, "may be changed by other users"},  // sticky means nothing on a file
      {S_IFREG | 0775, kUser, kGroup, PathEntry::End, nullptr},
  };
  for (const Case& c : cases) {
    const auto refusal = standin::ipc::refuseEntry({c.mode, c.owner, c.group}, c.entry, kUser, kGroup);
    // The stream goes back to decimal after the mode, otherwise the owner and group would be
    // printed in octal too.
    SCOPED_TRACE(testing::Message() << std::oct << c.mode << std::dec << " owner " << c.owner << " group " << c.group
                                    << " as " << static_cast<int>(c.entry));
    if (c.refusal == nullptr) {
      EXPECT_FALSE(refusal) << *refusal;
    } else {
      // Asserted, not expected: the next line dereferences the refusal. A failure here ends the
      // test, so later rows are not run.
      ASSERT_TRUE(refusal);
      EXPECT_EQ(*refusal, c.refusal);
    }
  }
}

TEST(TrustedPathRules, TheWalkNamesTheEntryItRefusesAndFollowsOnlyCheckedLinks) {
  // A writable array, because mkdtemp puts the generated name in place of the X's.
  char pattern[] = "/tmp/kestro-trusted-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path root(pattern);
  std::filesystem::create_directories(root / "open" / "inner");
  std::filesystem::create_directory_symlink(root / "open" / "inner", root / "link");
  // The walk has to resolve the link before it applies "..": link leads to open/inner, ".." from
  // there is open, and inner exists in it. Dropping "link/.." from the text alone would give
  // root/inner, which does not exist.
  EXPECT_TRUE(standin::ipc::openTrusted((root / "link" / ".." / "inner").string()).file);
  const auto missing = standin::ipc::openTrusted((root / "none" / "x").string());
  EXPECT_FALSE(missing.file);
  EXPECT_TRUE(missing.missing);
  ASSERT_EQ(chmod((root / "open").c_str(), 0777), 0);
  // The link itself has not changed. The refusal comes from the folder its target passes through,
  // and the message names that folder, not the path asked for.
  const auto refused = standin::ipc::openTrusted((root / "link").string());
  EXPECT_FALSE(refused.file);
  EXPECT_FALSE(refused.missing);
  EXPECT_EQ(refused.refusal, "\"" + (root / "open").string() + "\" may be changed by other users and is not sticky");
  EXPECT_FALSE(standin::ipc::openTrusted("relative/path").file);
  std::filesystem::remove_all(root);
}

TEST(RuntimeFolderAncestors, AFolderTwoLevelsUpThatOthersMayWriteRefusesTheRuntimeFolder) {
  char pattern[] = "/tmp/kestro-runtime-up-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path top(pattern);
  std::filesystem::create_directories(top / "a" / "b");
  // Kept as a copy, since the setenv below may invalidate the pointer getenv returned.
  std::optional<std::string> before;
  if (const char* set = std::getenv("KESTRO_STANDIN_RUNTIME_DIR")) {
    before = set;
  }
  setenv("KESTRO_STANDIN_RUNTIME_DIR", (top / "a" / "b" / "runtime").c_str(), 1);
  ASSERT_EQ(chmod(top.c_str(), 0777), 0);
  const auto refusal = standin::ipc::runtimeFolderRefusal("endpoints");
  EXPECT_FALSE(standin::ipc::runtimeFolder());
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find("\"" + top.string() + "\" may be changed by other users"), std::string::npos) << *refusal;
  // Only the sticky bit differs from the refused state, so the same path must now pass. It also
  // shows that an earlier refusal is not remembered.
  ASSERT_EQ(chmod(top.c_str(), 01777), 0);
  EXPECT_FALSE(standin::ipc::runtimeFolderRefusal("endpoints"));
  EXPECT_TRUE(standin::ipc::runtimeFolder());
  // Later tests in this process read the same environment. A variable that was not set is removed
  // again, not left empty.
  before ? setenv("KESTRO_STANDIN_RUNTIME_DIR", before->c_str(), 1) : unsetenv("KESTRO_STANDIN_RUNTIME_DIR");
  std::filesystem::remove_all(top);
}

}  // namespace
