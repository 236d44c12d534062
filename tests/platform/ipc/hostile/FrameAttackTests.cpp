// Peers that misuse frames: blocks that claim more than they are, readers
// that never read or never let go, a sink owner that never reads. Each costs
// only itself; the camera serves everybody else and gets its memory back.
#include "HostilePeerFixture.h"

namespace ipc_test {
namespace {

TEST_F(HostilePeerTest, FramesThatClaimHugeBlocksMapNothing) {
  constexpr int kPeers = 4;
  constexpr int kFramesEach = 16;
  constexpr uint64_t kClaimed = uint64_t{1} << 36;
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int peer = 0; peer < kPeers; ++peer) {
    peers.push_back(std::make_unique<RawPeer>(runtimeFolder(), extension()));
    ASSERT_TRUE(*peers.back());
    for (int frame = 0; frame < kFramesEach; ++frame) {
      FileDescriptor block = sealedBlock(kClaimed);
      ASSERT_TRUE(block);
      const uint64_t serial = static_cast<uint64_t>(peer * kFramesEach + frame + 1);
      ASSERT_TRUE(peers.back()->send(frameRecord(0, serial, kClaimed, serial), block.get()));
    }
  }
  std::this_thread::sleep_for(500ms);
  const Usage during = usageOf(extension());
  const long grownMB = (during.addressSpaceKB - baseline_.addressSpaceKB) / 1024;
  figure("address space grown by " + std::to_string(grownMB) + " MB under " +
         std::to_string(kPeers * kFramesEach) + " claims of " + std::to_string(kClaimed >> 30) + " GB");
  EXPECT_LT(grownMB, 1024);
  peers.clear();
  wellBehavedRoad();
  expectBackWhereItStarted();
}

TEST_F(HostilePeerTest, ReadersThatNeverReadPinABoundedNumberOfFrames) {
  const ByTheClock byTheClock(extension());
  std::vector<std::unique_ptr<RawPeer>> readers;
  // One after another, so that each would pin frames of its own: the
  // extension sends 100 a second, none is read or released.
  for (int reader = 0; reader < 8; ++reader) {
    readers.push_back(std::make_unique<RawPeer>(runtimeFolder(), extension()));
    uint32_t source = 0;
    uint32_t sink = 0;
    ASSERT_TRUE(readers.back()->hello(source, sink));
    auto status = readers.back()->start(source);
    ASSERT_TRUE(status);
    ASSERT_EQ(status->status, 0);
    std::this_thread::sleep_for(250ms);
  }
  const Usage during = usageOf(extension());
  figure("8 readers that never read pin " + std::to_string(during.blockMappings - baseline_.blockMappings) +
         " frame blocks");
  // Two of them fill what all readers may hold together; past that each
  // gets no more than a reader that keeps up would hold.
  EXPECT_LE(during.blockMappings, baseline_.blockMappings + standin::ipc::StreamEndpoint::kMaxLentToAllReaders +
                                      8 * standin::ipc::StreamEndpoint::kFairShare + 8);
  readers.clear();
  byTheClock.end();
  wellBehavedRoad();
  expectBackWhereItStarted();
}

TEST_F(HostilePeerTest, ReadersThatHoldTheirFramesCostOnlyThemselves) {
  // Two readers that take frames and never give them back fill what all
  // readers may hold together; a video program that comes after them still
  // gets every frame.
  std::vector<std::unique_ptr<RawPeer>> hoarders;
  ByTheClock byTheClock(extension());
  for (int reader = 0; reader < 2; ++reader) {
    hoarders.push_back(std::make_unique<RawPeer>(runtimeFolder(), extension()));
    uint32_t source = 0;
    uint32_t sink = 0;
    ASSERT_TRUE(hoarders.back()->hello(source, sink));
    auto status = hoarders.back()->start(source);
    ASSERT_TRUE(status);
    ASSERT_EQ(status->status, 0);
  }
  std::this_thread::sleep_for(500ms);  // 50 frames sent: both hold all they may
  byTheClock.end();  // the frames of the road go to the video program alone
  wellBehavedRoad();
  hoarders.clear();
  expectBackWhereItStarted();
}

TEST_F(HostilePeerTest, AVideoProgramThatIsNotScheduledForAWhileMissesNothing) {
  // As on a busy machine: the video program does not run for half a second.
  ChildProcess viewer(IPC_TEST_READER, {kPublishedUID, "40"}, true);
  uint64_t previous = 0;
  size_t missed = 0;
  for (int index = 0; index < 40; ++index) {
    auto line = viewer.waitForLineStartingWith("frame ");
    ASSERT_TRUE(line) << "the video program got " << index << " frames";
    unsigned long long number = 0;
    ASSERT_EQ(std::sscanf(line->c_str(), "frame %llu", &number), 1);
    missed += previous != 0 && number != previous + 1 ? number - previous - 1 : 0;
    previous = number;
    if (index == 10) {
      ::kill(viewer.pid(), SIGSTOP);
      std::this_thread::sleep_for(500ms);
      ::kill(viewer.pid(), SIGCONT);
    }
  }
  figure("a video program frozen for 500 ms missed " + std::to_string(missed) + " frames");
  EXPECT_EQ(missed, 0u);
  EXPECT_EQ(viewer.wait(), 0);
  expectBackWhereItStarted();
}

TEST_F(HostilePeerTest, ASinkOwnerThatNeverReadsLosesItsConnection) {
  RawPeer owner(runtimeFolder(), extension());
  uint32_t source = 0;
  uint32_t sink = 0;
  ASSERT_TRUE(owner.hello(source, sink));
  auto status = owner.start(sink);
  ASSERT_TRUE(status);
  ASSERT_EQ(status->status, 0);
  const uint64_t blockSize = (kFrameWidth * kFrameHeight * 4 + 4095) / 4096 * 4096;
  FileDescriptor block = sealedBlock(blockSize);
  ASSERT_TRUE(block);
  owner.setNonBlocking();
  // Frames as fast as the socket takes them; the credits and releases that
  // come back are never read.
  size_t sent = 0;
  bool closed = false;
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (!closed && std::chrono::steady_clock::now() < until) {
    if (owner.send(frameRecord(sink, 1, blockSize, sent + 1), block.get(), true)) {
      ++sent;
    } else if (errno == EAGAIN) {
      pollfd ready{owner.fd(), POLLOUT | POLLRDHUP, 0};
      poll(&ready, 1, 10);
      closed = (ready.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    } else {
      closed = true;
    }
  }
  closed = closed || owner.hungUp(1s);
  figure(std::to_string(sent) + " sink frames sent, connection " + (closed ? "ended" : "kept"));
  EXPECT_TRUE(closed) << "the owner that never reads kept its connection";
  wellBehavedRoad();
  expectBackWhereItStarted();
}

}  // namespace
}  // namespace ipc_test
