// Pools make buffers of their attributes on recycled, uncleared memory, and
// their buffers outlive them safely.
#include <IOSurface/IOSurfaceRef.h>

#include <cstring>

#include "MediaTestSupport.h"

namespace media_test {
namespace {

using PixelBufferPoolTest = MediaTest;

// Exercises pools from creation to release, with makePool and fromPool wrapping the two create
// calls and handing back owning references. Most of the tests turn on scope: a buffer declared in
// an inner block loses its last reference at the closing brace, and the next fromPool call shows
// what the pool does with it. Surface ids, seeds and base addresses serve as evidence that the
// same memory came back. The last test covers the requests a pool must turn down.
CFReference<CVPixelBufferPoolRef> makePool(CFDictionaryRef attributes) {
  CFReference<CVPixelBufferPoolRef> pool;
  EXPECT_EQ(CVPixelBufferPoolCreate(kCFAllocatorDefault, nullptr, attributes, pool.out()), kCVReturnSuccess);
  return pool;
}

// Uses EXPECT because the ASSERT macros can only be used in functions that return void. After a
// failure the caller may therefore get an empty reference, which is why a test that depends on the
// buffer checks it.
CFReference<CVPixelBufferRef> fromPool(CVPixelBufferPoolRef pool) {
  CFReference<CVPixelBufferRef> buffer;
  EXPECT_EQ(CVPixelBufferPoolCreatePixelBuffer(kCFAllocatorDefault, pool, buffer.out()), kCVReturnSuccess);
  return buffer;
}

TEST_F(PixelBufferPoolTest, BuffersHaveThePoolsAttributesAndIgnoreTheExtraPitch) {
  FrameAttributes frame;
  // If the pool applied this setting, the row size below would be 5120 + 64 = 5184 instead of 1280
  // * 4 = 5120.
  standin::video::setExtraBytesPerRow(64);  // only for CVPixelBufferCreate
  auto pool = makePool(frame.all.get());
  auto buffer = fromPool(pool.get());
  ASSERT_TRUE(buffer);
  EXPECT_EQ(CVPixelBufferGetWidth(buffer.get()), 1280u);
  EXPECT_EQ(CVPixelBufferGetHeight(buffer.get()), 720u);
  EXPECT_EQ(CVPixelBufferGetBytesPerRow(buffer.get()), 5120u);
  EXPECT_EQ(CVPixelBufferGetPixelFormatType(buffer.get()), kCVPixelFormatType_32BGRA);
  EXPECT_NE(CVPixelBufferGetIOSurface(buffer.get()), nullptr);
}

TEST_F(PixelBufferPoolTest, ASurfaceSeedMovesOnWritesOnlyAndItsIdentityStays) {
  FrameAttributes frame;
  auto pool = makePool(frame.all.get());
  // The id and seed are kept outside the block as plain numbers, because the buffer they came from
  // is given up before they are compared.
  IOSurfaceID id = 0;
  uint32_t seed = 0;
  {
    auto buffer = fromPool(pool.get());
    IOSurfaceRef surface = CVPixelBufferGetIOSurface(buffer.get());
    id = IOSurfaceGetID(surface);
    EXPECT_NE(id, 0u);
    seed = IOSurfaceGetSeed(surface);
    // A read-only lock must leave the seed alone, so that a seed can tell whether the contents may
    // have changed since it was last read.
    CVPixelBufferLockBaseAddress(buffer.get(), kCVPixelBufferLock_ReadOnly);
    CVPixelBufferUnlockBaseAddress(buffer.get(), kCVPixelBufferLock_ReadOnly);
    EXPECT_EQ(IOSurfaceGetSeed(surface), seed) << "a reader writes nothing";
    // A write lock moves the seed twice, once on locking and again on unlocking. A seed noted
    // while the writer was still busy therefore does not match the finished contents.
    CVPixelBufferLockBaseAddress(buffer.get(), 0);
    const uint32_t whileLocked = IOSurfaceGetSeed(surface);
    EXPECT_NE(whileLocked, seed) << "a writer holds it";
    CVPixelBufferUnlockBaseAddress(buffer.get(), 0);
    EXPECT_NE(IOSurfaceGetSeed(surface), whileLocked);
    seed = IOSurfaceGetSeed(surface);
  }
  // Handed out again: the same surface, and nothing written since.
  auto again = fromPool(pool.get());
  EXPECT_EQ(IOSurfaceGetID(CVPixelBufferGetIOSurface(again.get())), id);
  EXPECT_EQ(IOSurfaceGetSeed(CVPixelBufferGetIOSurface(again.get())), seed);
  // The first surface is still held by again, so the pool has to supply a different one, with an
  // id of its own.
  auto other = fromPool(pool.get());
  EXPECT_NE(IOSurfaceGetID(CVPixelBufferGetIOSurface(other.get())), id);
}

// Anyone drawing into a pooled buffer must write every pixel they care about, because the previous
// frame's bytes are still there.
TEST_F(PixelBufferPoolTest, ABufferWhoseLastReferenceWentIsReusedUncleared) {
  FrameAttributes frame;
  auto pool = makePool(frame.all.get());
  void* first = nullptr;
  {
    auto buffer = fromPool(pool.get());
    ASSERT_EQ(CVPixelBufferLockBaseAddress(buffer.get(), 0), kCVReturnSuccess);
    // Only the address survives the block. It is later compared with the new base address and not
    // read through, so the memory is reached only through a locked buffer.
    first = CVPixelBufferGetBaseAddress(buffer.get());
    std::memcpy(first, "marker", 6);
    CVPixelBufferUnlockBaseAddress(buffer.get(), 0);
  }
  auto again = fromPool(pool.get());
  ASSERT_EQ(CVPixelBufferLockBaseAddress(again.get(), kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
  EXPECT_EQ(CVPixelBufferGetBaseAddress(again.get()), first);
  EXPECT_EQ(std::memcmp(CVPixelBufferGetBaseAddress(again.get()), "marker", 6), 0);
  CVPixelBufferUnlockBaseAddress(again.get(), kCVPixelBufferLock_ReadOnly);

  // A buffer still referenced is never handed out twice.
  auto other = fromPool(pool.get());
  ASSERT_EQ(CVPixelBufferLockBaseAddress(other.get(), 0), kCVReturnSuccess);
  EXPECT_NE(CVPixelBufferGetBaseAddress(other.get()), first);
  CVPixelBufferUnlockBaseAddress(other.get(), 0);
}

TEST_F(PixelBufferPoolTest, BuffersOutliveAReleasedPool) {
  FrameAttributes frame;
  const int64_t pools = standin::liveObjects(standin::ObjectKind::PixelBufferPool);
  auto pool = makePool(frame.all.get());
  auto buffer = fromPool(pool.get());
  pool.reset();
  // The pool object is gone from the live count although one of its buffers is still held, so a
  // buffer does not keep its pool object alive.
  EXPECT_EQ(standin::liveObjects(standin::ObjectKind::PixelBufferPool), pools);
  ASSERT_EQ(CVPixelBufferLockBaseAddress(buffer.get(), 0), kCVReturnSuccess);
  // Writing the full data size, and not just one byte, shows that the whole block is still mapped
  // after the pool has gone.
  std::memset(CVPixelBufferGetBaseAddress(buffer.get()), 0, CVPixelBufferGetDataSize(buffer.get()));
  EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer.get(), 0), kCVReturnSuccess);
}

TEST_F(PixelBufferPoolTest, IncompleteOrUnsupportedAttributesAreRefused) {
  FrameAttributes frame;
  auto rgba = number(0x52474241);
  // Each dictionary has a single defect and is otherwise complete, so the status it gets can be
  // put down to that defect alone.
  auto noWidth = dictionary(
      {{kCVPixelBufferHeightKey, frame.height.get()}, {kCVPixelBufferPixelFormatTypeKey, frame.format.get()}});
  auto noFormat =
      dictionary({{kCVPixelBufferWidthKey, frame.width.get()}, {kCVPixelBufferHeightKey, frame.height.get()}});
  auto wrongFormat = dictionary({{kCVPixelBufferWidthKey, frame.width.get()},
                                 {kCVPixelBufferHeightKey, frame.height.get()},
                                 {kCVPixelBufferPixelFormatTypeKey, rgba.get()}});
  // The attributes are bare pointers, so the dictionaries above must outlive the table.
  struct Case {
    const char* what;
    CFDictionaryRef attributes;
    CVReturn expected;
  };
  const Case cases[] = {
      {"no attributes", nullptr, kCVReturnInvalidArgument},
      {"no width", noWidth.get(), kCVReturnInvalidArgument},
      {"no format", noFormat.get(), kCVReturnInvalidArgument},
      {"RGBA", wrongFormat.get(), kCVReturnInvalidPixelFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFReference<CVPixelBufferPoolRef> pool;
    EXPECT_EQ(CVPixelBufferPoolCreate(kCFAllocatorDefault, nullptr, c.attributes, pool.out()), c.expected);
    // A refused create must leave the reference empty, or its destructor would release something
    // that was never made.
    EXPECT_FALSE(pool);
  }
  CFReference<CVPixelBufferRef> buffer;
  EXPECT_EQ(CVPixelBufferPoolCreatePixelBuffer(kCFAllocatorDefault, nullptr, buffer.out()), kCVReturnInvalidArgument);
  // Without a place to store the result the call is refused even though the attributes are valid.
  EXPECT_EQ(CVPixelBufferPoolCreate(kCFAllocatorDefault, nullptr, frame.all.get(), nullptr), kCVReturnInvalidArgument);
}

}  // namespace
}  // namespace media_test
