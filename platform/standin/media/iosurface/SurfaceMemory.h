// Backing memory of pixel buffers, costed as IOSurfaces are: whole-frame
// blocks of shared memory that are mapped once and reused.
//
// A block is one memfd (offset 0, `size()` bytes) mapped MAP_SHARED, so its
// fd can be handed to another process with SCM_RIGHTS and mapped there. Its
// size is sealed, so a process that maps it never faults on a shrunk file,
// and so are new writable mappings: only the process that made the block
// writes into it; every other maps it read-only.
// The process-wide recycler keeps released blocks on a free list per size (at
// most kFreeBlocksPerSize each) and hands them out again as they are: not
// cleared, not unmapped, so reuse costs no new page faults. A retired block
// is unmapped instead.
//
// IOSurfaceRef is a pointer to a block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

struct __IOSurface final {
 private:
  struct Key {
    explicit Key() = default;
  };

 public:
  __IOSurface(Key, int fd, std::byte* data, size_t size, bool writable);
  // A new zero-filled block of `size` bytes (a multiple of the page size), or null.
  static std::unique_ptr<__IOSurface> map(size_t size);
  // Maps a block that another process shared, read-only (takes ownership of
  // `fd`), or null when it is not a sealed block of at least `size` bytes.
  static std::unique_ptr<__IOSurface> adopt(int fd, size_t size);
  ~__IOSurface();
  __IOSurface(const __IOSurface&) = delete;
  __IOSurface& operator=(const __IOSurface&) = delete;

  std::byte* data() const { return data_; }
  // False for a block another process made: its mapping is read-only.
  bool writable() const { return writable_; }
  // The shared memory behind data(): map `size()` bytes of `fd()` at `offset()`.
  int fd() const { return fd_; }
  size_t offset() const { return 0; }
  size_t size() const { return size_; }
  // Unique among the blocks of this process, for the life of the process: how
  // a peer that was sent the block knows it again.
  uint64_t serial() const { return serial_; }
  // The modification seed: moves on whenever a writer may have changed the block.
  uint32_t seed() const { return seed_.load(std::memory_order_acquire); }
  void modified() { seed_.fetch_add(1, std::memory_order_acq_rel); }
  // Lent to a peer that went before giving it back: whoever it passed the
  // block on to may still read it, so it is never handed out again.
  void retire() { retired_.store(true, std::memory_order_release); }
  bool retired() const { return retired_.load(std::memory_order_acquire); }

 private:
  const uint64_t serial_;
  std::atomic<uint32_t> seed_{0};
  std::atomic<bool> retired_{false};
  const int fd_;
  std::byte* const data_;
  const size_t size_;
  const bool writable_;
};

namespace standin::media {

using SurfaceBlock = __IOSurface;

constexpr size_t kFreeBlocksPerSize = 8;

// Gives a block back when its user is done with it: to the recycler, or to
// the keeper it was lent by (a block that another process owns).
struct SurfaceReturn {
  std::function<void(SurfaceBlock*)> keeper;
  void operator()(SurfaceBlock* block) const;
};
using SurfaceLease = std::unique_ptr<SurfaceBlock, SurfaceReturn>;

// A block of at least `bytes`: a recycled one of that page-rounded size when
// one is free (contents as its last user left them), else a new one. Null
// when memory cannot be had.
SurfaceLease acquireSurface(size_t bytes);
// Hands an adopted block to the recycler's accounting, to be recycled like any other.
SurfaceLease leaseSurface(std::unique_ptr<SurfaceBlock> block);
// Lends a block that stays its keeper's: `giveBack` runs instead of the
// recycler once the user is done. The block must outlive that call.
SurfaceLease lendSurface(SurfaceBlock& block, std::function<void(SurfaceBlock*)> giveBack);

}  // namespace standin::media
