// Frames cross without a copy of their pixels: the receiver maps the
// sender's block once and wraps it for each frame; the block stays out of
// the sender's recycler until the receiver lets the frame go.
#include <StandIn/LiveObjects.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ipc/frames/LentFrames.h"
#include "ipc/frames/MappedBlocks.h"
#include "media/corevideo/PixelBuffer.h"
#include "media/iosurface/SurfaceMemory.h"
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

// Once sent, a frame is not written again by its sender until the receiver lets it go.
TEST(FrameLending, ALentBufferCannotBeLockedForWritingUntilEveryLendEnds) {
  standin::ipc::LentFrames lent;
  auto sample = Held<CMSampleBufferRef>::adopt(makeFrame(6));
  CVPixelBufferRef pixels = CMSampleBufferGetImageBuffer(sample.get());
  auto first = lent.lend(sample.get(), 0, std::nullopt, 0);
  auto second = lent.lend(sample.get(), 0, std::nullopt, 0);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(CVPixelBufferLockBaseAddress(pixels, 0), kCVReturnError);
  ASSERT_EQ(CVPixelBufferLockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
  CVPixelBufferUnlockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly);
  lent.release(first->message.token);
  EXPECT_EQ(CVPixelBufferLockBaseAddress(pixels, 0), kCVReturnError) << "still lent once";
  lent.releaseAll();
  ASSERT_EQ(CVPixelBufferLockBaseAddress(pixels, 0), kCVReturnSuccess);
  CVPixelBufferUnlockBaseAddress(pixels, 0);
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

uint64_t blockOf(CMSampleBufferRef sample) {
  const auto* pixels = standin::media::CFObject::as<__CVBuffer>(CMSampleBufferGetImageBuffer(sample));
  return pixels == nullptr ? 0 : pixels->memory().serial();
}

TEST(FrameLending, ABlockLentToAPeerThatWentIsNeverHandedOutAgain) {
  standin::ipc::LentFrames lent;
  auto given = Held<CMSampleBufferRef>::adopt(makeFrame(1));
  auto kept = Held<CMSampleBufferRef>::adopt(makeFrame(2));
  const auto givenID = blockOf(given.get());
  const auto keptID = blockOf(kept.get());
  auto outgoing = lent.lend(given.get(), 0, std::nullopt, 0);
  ASSERT_TRUE(outgoing);
  const auto mapped = standin::surfaceMemoryStats().blocksMapped;
  given.reset();
  lent.releaseAll();  // the peer went, and what it passed the block on to may still read it
  EXPECT_EQ(standin::surfaceMemoryStats().blocksMapped, mapped - 1) << "the block is unmapped, not kept";
  kept.reset();  // an ordinary block goes back to the recycler
  std::vector<uint64_t> next;
  std::vector<Held<CMSampleBufferRef>> frames;
  for (uint64_t number = 3; number < 3 + standin::media::kFreeBlocksPerSize + 1; ++number) {
    frames.push_back(Held<CMSampleBufferRef>::adopt(makeFrame(number)));
    next.push_back(blockOf(frames.back().get()));
  }
  EXPECT_EQ(std::count(next.begin(), next.end(), givenID), 0);
  EXPECT_EQ(std::count(next.begin(), next.end(), keptID), 1);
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
  // Nor one whose size is sealed but which anyone could still map writable:
  // it would reach every reader it is passed on to.
  FileDescriptor writable(memfd_create("writable", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  ASSERT_EQ(ftruncate(writable.get(), static_cast<off_t>(outgoing->message.blockSize)), 0);
  ASSERT_EQ(fcntl(writable.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL), 0);
  EXPECT_FALSE(mapped.wrap(outgoing->message, std::move(writable)));
  EXPECT_EQ(released.size(), 2u);
}

// A receiver may read a lent block and nothing more, whichever way it tries;
// the sender still writes into its own.
TEST(FrameLending, ALentBlockCannotBeWrittenByItsReceiver) {
  standin::ipc::LentFrames lent;
  auto sample = Held<CMSampleBufferRef>::adopt(makeFrame(4));
  auto outgoing = lent.lend(sample.get(), 0, std::nullopt, 0);
  ASSERT_TRUE(outgoing);
  standin::ipc::MappedBlocks mapped([](uint64_t) {});
  const int fd = dup(outgoing->fd);
  auto received = mapped.wrap(outgoing->message, FileDescriptor(dup(fd)));
  ASSERT_TRUE(received);
  CVPixelBufferRef pixels = CMSampleBufferGetImageBuffer(received.get());
  const size_t size = outgoing->message.blockSize;

  EXPECT_EQ(CVPixelBufferLockBaseAddress(pixels, 0), kCVReturnError) << "a writable lock";
  EXPECT_EQ(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
  void* readOnly = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(readOnly, MAP_FAILED);
  EXPECT_NE(mprotect(readOnly, size, PROT_READ | PROT_WRITE), 0);
  munmap(readOnly, size);
  const char byte = 1;
  EXPECT_LT(pwrite(fd, &byte, 1, 0), 0);
  FileDescriptor reopened(open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC));
  if (reopened) {
    EXPECT_EQ(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, reopened.get(), 0), MAP_FAILED);
    EXPECT_LT(pwrite(reopened.get(), &byte, 1, 0), 0);
  }
  EXPECT_NE(fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)), 0);
  close(fd);
  uint64_t number = 0;
  EXPECT_TRUE(readFrame(received.get(), number));
  EXPECT_EQ(number, 4u);

  // Once the lend is over the owner writes into its block again, through the
  // one mapping it made (the receiver's is the same memory, not a copy).
  lent.release(outgoing->message.token);
  CVPixelBufferRef own = CMSampleBufferGetImageBuffer(sample.get());
  ASSERT_EQ(CVPixelBufferLockBaseAddress(own, 0), kCVReturnSuccess);
  static_cast<unsigned char*>(CVPixelBufferGetBaseAddress(own))[100] ^= 0xFF;
  CVPixelBufferUnlockBaseAddress(own, 0);
  EXPECT_FALSE(readFrame(received.get(), number)) << "the receiver sees the owner's write";
}

// A sealed, sparse memfd: costs nothing to make, a lot to map.
FileDescriptor sealedBlock(uint64_t size) {
  FileDescriptor fd(memfd_create("claimed", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  EXPECT_EQ(ftruncate(fd.get(), static_cast<off_t>(size)), 0);
  EXPECT_EQ(fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE | F_SEAL_SEAL), 0);
  return fd;
}

TEST(FrameLending, ABlockLargerThanItsFrameNeedsIsNotMapped) {
  standin::ipc::LentFrames lent;
  auto sample = Held<CMSampleBufferRef>::adopt(makeFrame(3));
  auto outgoing = lent.lend(sample.get(), 0, std::nullopt, 0);
  ASSERT_TRUE(outgoing);
  std::vector<uint64_t> released;
  standin::ipc::MappedBlocks mapped([&](uint64_t token) { released.push_back(token); });
  for (const uint64_t claimed : {outgoing->message.blockSize + 4096, uint64_t{1} << 40}) {
    auto frame = outgoing->message;
    frame.blockSize = claimed;
    EXPECT_FALSE(mapped.wrap(frame, sealedBlock(claimed))) << claimed;
    EXPECT_EQ(mapped.mappings(), 0u) << claimed;
  }
  EXPECT_EQ(released.size(), 2u);
}

TEST(FrameLending, APeerAndTheProcessMapNoMoreThanTheirBudgets) {
  standin::ipc::LentFrames lent;
  std::vector<Held<CMSampleBufferRef>> samples;
  std::vector<standin::ipc::FrameMessage> frames;
  std::vector<int> fds;
  for (uint64_t number = 1; number <= 4; ++number) {
    samples.push_back(Held<CMSampleBufferRef>::adopt(makeFrame(number)));
    auto outgoing = lent.lend(samples.back().get(), 0, std::nullopt, 0);
    ASSERT_TRUE(outgoing);
    frames.push_back(outgoing->message);
    fds.push_back(outgoing->fd);
  }
  const uint64_t block = frames[0].blockSize;
  standin::ipc::MappingBudget process(3 * block);
  std::vector<uint64_t> released;
  auto note = [&](uint64_t token) { released.push_back(token); };
  standin::ipc::MappedBlocks first(note, 2 * block, process);
  standin::ipc::MappedBlocks second(note, 8 * block, process);
  auto wrap = [&](standin::ipc::MappedBlocks& mapped, size_t index) {
    return mapped.wrap(frames[index], FileDescriptor(dup(fds[index])));
  };

  auto one = wrap(first, 0);
  auto two = wrap(first, 1);
  ASSERT_TRUE(one && two);
  EXPECT_FALSE(wrap(first, 2)) << "past the peer's budget";
  auto three = wrap(second, 2);
  ASSERT_TRUE(three);
  EXPECT_FALSE(wrap(second, 3)) << "past the process's budget";
  EXPECT_EQ(process.used(), 3 * block);
  // An idle mapping makes room for a new block of the same peer.
  one.reset();
  EXPECT_TRUE(wrap(first, 2));
  EXPECT_EQ(first.bytesMapped(), 2 * block);
  two.reset();
  three.reset();
  EXPECT_EQ(process.used(), 3 * block);  // idle mappings stay, counted
}

}  // namespace
}  // namespace ipc_test
