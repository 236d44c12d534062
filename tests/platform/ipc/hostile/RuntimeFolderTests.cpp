// The runtime folder: one whose path someone else could swap for a link,
// and one simulated system in each.
#include <StandIn/CrossProcess.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ipc/transport/RuntimeFolder.h"
#include "IpcTestSupport.h"

namespace fs = std::filesystem;

namespace {

class RuntimeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestro-parent-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    parent_ = pattern;
    if (const char* before = std::getenv("KESTRO_STANDIN_RUNTIME_DIR")) {
      before_ = before;
    }
    setenv("KESTRO_STANDIN_RUNTIME_DIR", (parent_ + "/runtime").c_str(), 1);
  }
  void TearDown() override {
    before_ ? setenv("KESTRO_STANDIN_RUNTIME_DIR", before_->c_str(), 1) : unsetenv("KESTRO_STANDIN_RUNTIME_DIR");
    chmod(parent_.c_str(), 0700);
    fs::remove_all(parent_);
  }

  std::string parent_;
  std::optional<std::string> before_;
};

TEST_F(RuntimeFolderTest, AFolderInAFolderOthersMayWriteIsRefusedUnlessItIsSticky) {
  ASSERT_EQ(chmod(parent_.c_str(), 0777), 0);
  EXPECT_EQ(standin::crossprocess::runtimeFolder(), "");
  const auto refusal = standin::ipc::runtimeFolderRefusal("endpoints");
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find("other users"), std::string::npos) << *refusal;
  ASSERT_EQ(chmod(parent_.c_str(), 01777), 0);  // as /tmp is
  EXPECT_EQ(standin::crossprocess::runtimeFolder(), parent_ + "/runtime");
  EXPECT_FALSE(standin::ipc::runtimeFolderRefusal("endpoints"));
}

TEST_F(RuntimeFolderTest, WhatIsInsideIsOpenedThroughTheCheckedFolderNotItsPath) {
  const auto logs = standin::ipc::runtimeSubfolder("logs");
  ASSERT_TRUE(logs);
  // The folder is moved away and a link put in its place.
  fs::create_directory(parent_ + "/elsewhere");
  fs::rename(parent_ + "/runtime", parent_ + "/moved");
  fs::create_directory_symlink(parent_ + "/elsewhere", parent_ + "/runtime");
  std::ofstream(*logs + "/written.log") << "x";
  EXPECT_TRUE(fs::exists(parent_ + "/moved/logs/written.log"));
  EXPECT_FALSE(fs::exists(parent_ + "/elsewhere/logs/written.log"));
  // And the link is refused from now on.
  EXPECT_FALSE(standin::ipc::runtimeSubfolder("logs"));
}

}  // namespace

namespace ipc_test {
namespace {

class SimulatedSystemTest : public IpcTest {
 protected:
  void SetUp() override {
    IpcTest::SetUp();
    setenv("KESTRO_STANDIN_SIMULATED_SYSTEM", "1", 1);
  }
  void TearDown() override {
    unsetenv("KESTRO_STANDIN_SIMULATED_SYSTEM");
    IpcTest::TearDown();
  }
  bool published(pid_t pid) const {
    return fs::exists(runtimeFolder() + "/endpoints/" + std::to_string(pid) + ".sock");
  }
};

TEST_F(SimulatedSystemTest, ASecondSimulatedSystemOnOneFolderDoesNotPublish) {
  auto first = std::make_unique<ChildProcess>(IPC_TEST_PUBLISHER, std::vector<std::string>{});
  ASSERT_TRUE(first->waitForLineStartingWith("serving"));
  ASSERT_TRUE(eventually([&] { return published(first->pid()); }));
  std::ifstream lock(runtimeFolder() + "/extensions/simulated-system.lock");
  pid_t holder = 0;
  EXPECT_TRUE(lock >> holder);
  EXPECT_EQ(holder, first->pid());

  ChildProcess second(IPC_TEST_PUBLISHER, {});
  ASSERT_TRUE(second.waitForLineStartingWith("serving"));
  EXPECT_FALSE(published(second.pid())) << "two simulated cameras in one runtime folder";
  // The lock goes with its holder: the next one publishes.
  first.reset();
  ChildProcess third(IPC_TEST_PUBLISHER, {});
  ASSERT_TRUE(third.waitForLineStartingWith("serving"));
  EXPECT_TRUE(eventually([&] { return published(third.pid()); }));
}

}  // namespace
}  // namespace ipc_test
