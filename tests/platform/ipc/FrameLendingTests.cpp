// Frames cross without a copy of their pixels: the receiver maps the
// sender's block once and wraps it for each frame; the block stays out of
// the sender's recycler until the receiver lets the frame go.
#include <StandIn/LiveObjects.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "../../../platform/ipc/src/frames/LentFrames.h"
#include "../../../platform/ipc/src/frames/MappedBlocks.h"
#include "../../../platform/src/media/SurfaceMemory.h"
#include "programs/TestFrames.h"

namespace ipc_test {
namespace {

using standin::ipc::FileDescriptor;
using standin::ipc::Held;

TEST(FrameLending, ABlockIsMappedOnceAndComesBackWhenTheReceiverLetsGo) {
  standin::ipc::LentFrames lent;
  std::vector<uint64_t> released;
  standin::ipc::MappedBlocks mapped([&](uint64_t token) { released.push_back(token); });
  auto sample = Held<CMSampleBufferRef>::adopt(makeFrame(5));
  const auto before = standin::surfaceMemoryStats();

  for (int round = 0; round < 3; ++round) {
    auto outgoing = lent.lend(sample.get(), 0, uint64_t{777}, 0);
    ASSERT_TRUE(outgoing);
    // What another process receives: its own descriptor for the block.
    auto received = mapped.wrap(outgoing->message, FileDescriptor(dup(outgoing->fd)));
    ASSERT_TRUE(received);
    uint64_t number = 0;
    EXPECT_TRUE(readFrame(received.get(), number));
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(CMSampleBufferGetPresentationTimeStamp(received.get()).value, 5);
    EXPECT_NE(CMSampleBufferGetImageBuffer(received.get()), CMSampleBufferGetImageBuffer(sample.get()));
    EXPECT_EQ(mapped.mappings(), 1u);  // known again by its identity, not mapped again
    EXPECT_EQ(lent.count(), 1u);
    received.reset();
    ASSERT_EQ(released.size(), static_cast<size_t>(round + 1));
    EXPECT_EQ(released.back(), outgoing->message.token);
    lent.release(released.back());
    EXPECT_EQ(lent.count(), 0u);
  }
  // One extra mapping (the receiver's), kept for the next frame of that block.
  EXPECT_EQ(standin::surfaceMemoryStats().blocksMapped, before.blocksMapped + 1);
  EXPECT_EQ(standin::surfaceMemoryStats().blocksInUse, before.blocksInUse);
}

TEST(FrameLending, ALentBlockStaysOutOfTheRecyclerUntilReleased) {
  standin::ipc::LentFrames lent;
  auto sample = Held<CMSampleBufferRef>::adopt(makeFrame(1));
  auto outgoing = lent.lend(sample.get(), 0, std::nullopt, 0);
  ASSERT_TRUE(outgoing);
  const auto inUse = standin::surfaceMemoryStats().blocksInUse;
  sample.reset();  // the sender's own reference goes
  EXPECT_EQ(standin::surfaceMemoryStats().blocksInUse, inUse);
  lent.releaseAll();  // as when the receiver goes
  EXPECT_EQ(standin::surfaceMemoryStats().blocksInUse, inUse - 1);
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::PixelBuffer), 0);
}

TEST(FrameLending, UnsoundFramesAreNotWrappedAndTheirLendEndsAtOnce) {
  standin::ipc::LentFrames lent;
  auto sample = Held<CMSampleBufferRef>::adopt(makeFrame(2));
  auto outgoing = lent.lend(sample.get(), 0, std::nullopt, 0);
  ASSERT_TRUE(outgoing);
  struct Case {
    const char* name;
    void (*spoil)(standin::ipc::FrameMessage&);
  };
  const Case cases[] = {
      {"rows narrower than the width", [](auto& frame) { frame.bytesPerRow = frame.width * 4 - 4; }},
      {"data past the block", [](auto& frame) { frame.dataSize = frame.blockSize + 1; }},
      {"rows past the data", [](auto& frame) { frame.height = frame.dataSize / frame.bytesPerRow + 1; }},
      {"another pixel format", [](auto& frame) { frame.pixelFormat = 0x32767579; }},
      {"no width", [](auto& frame) { frame.width = 0; }},
      {"a block larger than the file", [](auto& frame) { frame.blockSize *= 2; }},
  };
  for (const Case& item : cases) {
    auto frame = outgoing->message;
    frame.block += 1000;  // not mapped before
    item.spoil(frame);
    std::vector<uint64_t> released;
    standin::ipc::MappedBlocks mapped([&](uint64_t token) { released.push_back(token); });
    EXPECT_FALSE(mapped.wrap(frame, FileDescriptor(dup(outgoing->fd)))) << item.name;
    EXPECT_EQ(released, std::vector<uint64_t>{frame.token}) << item.name;
  }
  // A descriptor that is not a sealed block is refused too.
  std::vector<uint64_t> released;
  standin::ipc::MappedBlocks mapped([&](uint64_t token) { released.push_back(token); });
  FileDescriptor unsealed(memfd_create("unsealed", MFD_CLOEXEC));
  ASSERT_EQ(ftruncate(unsealed.get(), static_cast<off_t>(outgoing->message.blockSize)), 0);
  EXPECT_FALSE(mapped.wrap(outgoing->message, std::move(unsealed)));
  EXPECT_EQ(released.size(), 1u);
}

}  // namespace
}  // namespace ipc_test
