/*
 * Exercises bundles, URLs, file lookups, process information and exceptions from the mac
 * Foundation header. The bundle and version tests change settings through standin::foundation and
 * read them back through objects they already hold, so a setting has to reach an object handed out
 * earlier. The URL and version rules are run from tables of inputs and expected results. File
 * lookups use a real temporary directory, and exceptions go through a helper that reports which
 * handler caught them.
 */
#include <mac/Foundation.h>
#include <StandIn/FoundationControl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <type_traits>

namespace {

namespace fs = std::filesystem;

class FoundationTest : public ::testing::Test {
 protected:
  // The settings outlive a test's body, so they are reset here, which GoogleTest runs even after a
  // failed assertion.
  void TearDown() override { standin::foundation::reset(); }
};

TEST_F(FoundationTest, MainBundleDefaultsToTheExecutablesDirectory) {
  auto bundle = mac::NSBundle::mainBundle();
  EXPECT_EQ(bundle, mac::NSBundle::mainBundle());
  EXPECT_EQ(bundle->bundlePath(), fs::read_symlink("/proc/self/exe").parent_path().string());
}

TEST_F(FoundationTest, MainBundlePathFollowsTheSettingAndBuildsURLs) {
  standin::foundation::setMainBundlePath("/Applications/Kestro Live.app");
  auto bundle = mac::NSBundle::mainBundle();
  EXPECT_EQ(bundle->bundlePath(), "/Applications/Kestro Live.app");
  auto url = bundle->bundleURL()->URLByAppendingPathComponent("Contents/Library/SystemExtensions/x.systemextension");
  EXPECT_EQ(url->path(), "/Applications/Kestro Live.app/Contents/Library/SystemExtensions/x.systemextension");

  // The bundle fetched before this second change must report the new path. The trailing slash
  // given here has to be gone from the URL's path, or the append below would give two slashes.
  standin::foundation::setMainBundlePath("/tmp/Kestro Live.app/");
  EXPECT_EQ(bundle->bundleURL()->path(), "/tmp/Kestro Live.app");
  EXPECT_EQ(bundle->bundleURL()->URLByAppendingPathComponent("Contents")->path(), "/tmp/Kestro Live.app/Contents");

  standin::foundation::resetMainBundlePath();
  EXPECT_EQ(bundle->bundlePath(), fs::read_symlink("/proc/self/exe").parent_path().string());
}

TEST_F(FoundationTest, URLPathsJoinWithOneSlash) {
  const struct {
    const char* base;
    const char* component;
    const char* expected;
  } cases[] = {
      {"/a", "b", "/a/b"},      {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"},
      {"/a", "b/c/", "/a/b/c"}, {"/", "b", "/b"},     {"/a", "", "/a"},
  };
  // The cases cover a slash on either side of the join, a trailing slash on the component, the
  // root as base and an empty component, which leaves "/a" without a slash added.
  for (const auto& c : cases) {
    EXPECT_EQ(mac::NSURL::fileURLWithPath(c.base)->URLByAppendingPathComponent(c.component)->path(), c.expected)
        << c.base << " + " << c.component;
  }
}

TEST_F(FoundationTest, FileExistsForFilesAndDirectoriesOnDisk) {
  // The process id keeps test processes running at the same time out of each other's directories.
  fs::path root = fs::temp_directory_path() / ("kestro-system-" + std::to_string(::getpid()));
  fs::create_directories(root / "Bundle.systemextension");
  std::ofstream(root / "file") << "x";
  // The link itself exists but its target does not, so the lookup must follow links to answer
  // false for it.
  fs::create_symlink(root / "missing", root / "dangling");
  auto files = mac::NSFileManager::defaultManager();
  EXPECT_EQ(files, mac::NSFileManager::defaultManager());
  EXPECT_TRUE(files->fileExistsAtPath((root / "Bundle.systemextension").string()));
  EXPECT_TRUE(files->fileExistsAtPath((root / "file").string()));
  EXPECT_FALSE(files->fileExistsAtPath((root / "missing").string()));
  EXPECT_FALSE(files->fileExistsAtPath((root / "dangling").string()));
  // A regular file used as a directory has to count as a missing path, not as an error.
  EXPECT_FALSE(files->fileExistsAtPath((root / "file" / "below").string()));
  EXPECT_FALSE(files->fileExistsAtPath(""));
  fs::remove_all(root);
}

TEST_F(FoundationTest, ProcessInfoIsOneObjectWithASettableVersion) {
  auto info = mac::NSProcessInfo::processInfo();
  EXPECT_EQ(info, mac::NSProcessInfo::processInfo());
  EXPECT_TRUE(info->isOperatingSystemAtLeastVersion({13, 0, 0}));

  const struct {
    mac::NSOperatingSystemVersion running;
    bool atLeast13;
  } cases[] = {
      {{12, 7, 6}, false}, {{12, 99, 99}, false}, {{13, 0, 0}, true},
      {{13, 0, 1}, true},  {{13, 6, 0}, true},    {{15, 0, 0}, true},
  };
  // Major outranks minor and patch: 12.99.99 is still below 13.0.0, while 13.0.0 itself counts
  // because the test is "at least".
  for (const auto& c : cases) {
    standin::foundation::setOperatingSystemVersion(c.running);
    EXPECT_EQ(info->isOperatingSystemAtLeastVersion({13, 0, 0}), c.atLeast13)
        << c.running.majorVersion << "." << c.running.minorVersion << "." << c.running.patchVersion;
  }
  // With equal major and minor numbers the patch decides, so 13.2.0 falls short of 13.2.1.
  standin::foundation::setOperatingSystemVersion({13, 2, 0});
  EXPECT_FALSE(info->isOperatingSystemAtLeastVersion({13, 2, 1}));
  EXPECT_EQ(info->operatingSystemVersion().minorVersion, 2);
}

// Catch order as a product would write it: the standard hierarchy first.
const char* caughtAs(const mac::NSException& exception) {
  // Handlers are tried in the order written, so an exception type derived from std::exception
  // would stop at the first one. The last return is reached only if raise comes back without
  // throwing.
  try {
    exception.raise();
  } catch (const std::exception&) {
    return "std";
  } catch (const mac::NSException&) {
    return "platform";
  }
  return "none";
}

TEST_F(FoundationTest, ExceptionIsATypeOfItsOwnWithAnOptionalReason) {
  static_assert(!std::is_base_of_v<std::exception, mac::NSException>);
  mac::NSException absent(mac::NSGenericException, std::nullopt);
  mac::NSException empty(mac::NSInvalidArgumentException, "");
  mac::NSException text(mac::NSInternalInconsistencyException, "devices unavailable");
  EXPECT_STREQ(caughtAs(text), "platform");
  // A missing reason and an empty one are different answers: nullopt has no value, while "" comes
  // back as an empty string.
  EXPECT_FALSE(absent.reason().has_value());
  EXPECT_EQ(empty.reason(), "");
  EXPECT_EQ(text.reason(), "devices unavailable");
  EXPECT_EQ(text.name(), "NSInternalInconsistencyException");
}

}  // namespace
