// Surface memory: whole-frame shared-memory blocks that are mapped once and
// reused as they were left, with no new page faults, and can be shared by fd.
#include <StandIn/LiveObjects.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstring>

#include "media/iosurface/SurfaceMemory.h"
#include "MediaTestSupport.h"

namespace media_test {
namespace {

using SurfaceMemoryTest = MediaTest;

// Tracks the memory behind pixel buffers through addresses, leftover bytes, page faults and the
// counters of surfaceMemoryStats. The helper locks a buffer for writing and returns its base, so a
// caller must finish with an unlock using flags 0. Buffers are made directly, not from a pool, so
// any reuse seen here comes from the surface memory underneath. The tests cover reuse, its cost,
// how many free blocks are kept, and sharing by descriptor.
void* lockedBase(CVPixelBufferRef buffer) {
  EXPECT_EQ(CVPixelBufferLockBaseAddress(buffer, 0), kCVReturnSuccess);
  return CVPixelBufferGetBaseAddress(buffer);
}

TEST_F(SurfaceMemoryTest, ReleasedMemoryIsReusedAsItWasLeft) {
  FrameAttributes frame;
  void* first = nullptr;
  {
    auto buffer = makeBuffer(1280, 720, frame.all.get());
    first = lockedBase(buffer.get());
    std::memset(first, 0xAB, CVPixelBufferGetDataSize(buffer.get()));
    CVPixelBufferUnlockBaseAddress(buffer.get(), 0);
  }
  // Read after the first buffer has gone, so its block is already counted as mapped but no longer
  // as in use. The loop must then get by without mapping another.
  const auto mapped = standin::surfaceMemoryStats().blocksMapped;
  const auto inUse = standin::surfaceMemoryStats().blocksInUse;
  for (int frameIndex = 0; frameIndex < 60; ++frameIndex) {
    auto buffer = makeBuffer(1280, 720, frame.all.get());
    EXPECT_EQ(standin::surfaceMemoryStats().blocksInUse, inUse + 1);
    auto* base = static_cast<unsigned char*>(lockedBase(buffer.get()));
    ASSERT_EQ(base, first);
    ASSERT_EQ(base[0], 0xAB);  // not cleared
    // The first and last bytes are both checked, so clearing at either end of the frame would be
    // noticed.
    ASSERT_EQ(base[CVPixelBufferGetDataSize(buffer.get()) - 1], 0xAB);
    CVPixelBufferUnlockBaseAddress(buffer.get(), 0);
  }
  EXPECT_EQ(standin::surfaceMemoryStats().blocksMapped, mapped);
  EXPECT_EQ(standin::surfaceMemoryStats().blocksInUse, inUse);
}

TEST_F(SurfaceMemoryTest, ReuseCostsNoNewPageFaults) {
  FrameAttributes frame;
  auto fill = [&] {
    auto buffer = makeBuffer(1280, 720, frame.all.get());
    std::memset(lockedBase(buffer.get()), 0x10, CVPixelBufferGetDataSize(buffer.get()));
    CVPixelBufferUnlockBaseAddress(buffer.get(), 0);
  };
  fill();  // the first use of a block faults its pages in
  rusage before{};
  // Counts faults of the calling thread alone, so work on other threads cannot disturb the figure.
  getrusage(RUSAGE_THREAD, &before);
  constexpr int kFrames = 30;
  for (int i = 0; i < kFrames; ++i) {
    fill();
  }
  rusage after{};
  getrusage(RUSAGE_THREAD, &after);
  // A new mapping per frame would fault all 900 pages of each frame again.
  const long pagesPerFrame = 1280 * 720 * 4 / 4096;
  // The limit is 900 faults for all 30 frames together, while fresh mappings would cost about 30 *
  // 900 = 27000. Asking for less than one frame's worth leaves room for a few unrelated faults.
  EXPECT_LT(after.ru_minflt - before.ru_minflt, pagesPerFrame);
}

TEST_F(SurfaceMemoryTest, FreeBlocksAreKeptUpToTheBoundPerSize) {
  const auto start = standin::surfaceMemoryStats();
  {
    std::vector<CFReference<CVPixelBufferRef>> buffers;
    // All buffers are held at once, four more than the bound, so no block can serve twice and each
    // needs its own mapping. The unusual size matters because a free block left from elsewhere
    // would be reused and spoil the count.
    for (size_t i = 0; i < standin::media::kFreeBlocksPerSize + 4; ++i) {
      buffers.push_back(makeBuffer(333, 77));  // a size no other test uses
    }
    const auto held = standin::surfaceMemoryStats();
    EXPECT_EQ(held.blocksInUse - start.blocksInUse, static_cast<int64_t>(buffers.size()));
    EXPECT_EQ(held.blocksMapped - start.blocksMapped, static_cast<int64_t>(buffers.size()));
  }
  const auto released = standin::surfaceMemoryStats();
  EXPECT_EQ(released.blocksInUse, start.blocksInUse);
  // Of the released blocks only the bound stays mapped, so the four above it were given back.
  EXPECT_EQ(released.blocksMapped - start.blocksMapped, static_cast<int64_t>(standin::media::kFreeBlocksPerSize));
  // One frame takes 333 * 4 * 77 = 102564 bytes. This is a lower limit because a block may be
  // larger than the frame in it.
  EXPECT_GE(released.bytesMapped - start.bytesMapped,
            static_cast<int64_t>(standin::media::kFreeBlocksPerSize * 333 * 4 * 77));
}

TEST_F(SurfaceMemoryTest, BlockFdMapsTheSameMemoryElsewhere) {
  FrameAttributes frame;
  auto buffer = makeBuffer(1280, 720, frame.all.get());
  IOSurfaceRef surface = CVPixelBufferGetIOSurface(buffer.get());
  ASSERT_NE(surface, nullptr);
  // The surface must cover the whole frame, or the last byte read through the second mapping could
  // lie beyond its end.
  ASSERT_GE(surface->size(), CVPixelBufferGetDataSize(buffer.get()));
  auto* base = static_cast<unsigned char*>(lockedBase(buffer.get()));
  base[0] = 0x5A;
  base[CVPixelBufferGetDataSize(buffer.get()) - 1] = 0xA5;

  // Another process would map the fd it received; a second mapping here shows the same.
  void* view =
      mmap(nullptr, surface->size(), PROT_READ, MAP_SHARED, surface->fd(), static_cast<off_t>(surface->offset()));
  ASSERT_NE(view, MAP_FAILED);
  // The two marks sit at the first and last byte of the frame, so a wrong offset or a mapping that
  // is too short would show up. MAP_SHARED makes the writes visible without any copying.
  EXPECT_EQ(static_cast<unsigned char*>(view)[0], 0x5A);
  EXPECT_EQ(static_cast<unsigned char*>(view)[CVPixelBufferGetDataSize(buffer.get()) - 1], 0xA5);
  munmap(view, surface->size());
  CVPixelBufferUnlockBaseAddress(buffer.get(), 0);
}

}  // namespace
}  // namespace media_test
