/*
 * Makes, recycles and counts blocks of shared memory. A block comes from map() or adopt(), travels
 * as a lease, and goes back through SurfaceReturn when the lease ends: to its keeper if it was
 * lent, otherwise to a free list or to unmapping. The free lists share one mutex, while the
 * counters are relaxed atomics outside it. Blocks are filed under their page-rounded size, so
 * requests that round to the same size share a list.
 */
#include "SurfaceMemory.h"

#include <StandIn/LiveObjects.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "NeverDestroyed.h"

namespace standin::media {
namespace {

// Mapped counts include blocks waiting on a free list, in-use counts only leases: after one block
// is made and given back, they read 1 and 0.
std::atomic<int64_t> blocksMapped{0};
std::atomic<int64_t> blocksInUse{0};
std::atomic<int64_t> bytesMapped{0};

struct FreeLists {
  std::mutex mutex;
  std::map<size_t, std::vector<std::unique_ptr<SurfaceBlock>>> bySize;
};

FreeLists& freeLists() {
  // Never destroyed: buffers may still be released during static destruction.
  static kestro::NeverDestroyed<FreeLists> lists;
  return lists.get();
}

// With 4096-byte pages, 1 gives 4096 and 4097 gives 8192. Zero reports a size whose rounding would
// overflow.
size_t pageRounded(size_t bytes) {
  static const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (bytes > SIZE_MAX - page) {
    return 0;
  }
  return (bytes + page - 1) / page * page;
}

// Releasing the pointer swaps its plain delete for SurfaceReturn; with no keeper set, the block
// will go to the recycler.
SurfaceLease lease(std::unique_ptr<SurfaceBlock> block) {
  if (block == nullptr) {
    return nullptr;
  }
  blocksInUse.fetch_add(1, std::memory_order_relaxed);
  return SurfaceLease(block.release());
}

}  // namespace

void SurfaceReturn::operator()(SurfaceBlock* block) const {
  blocksInUse.fetch_sub(1, std::memory_order_relaxed);
  // A lent block belongs to its keeper, so it must be neither deleted nor listed here.
  if (keeper) {
    keeper(block);
    return;
  }
  // Declared before the lock guard and so destroyed after it: a surplus block is unmapped with the
  // mutex already free.
  std::unique_ptr<SurfaceBlock> owned(block);
  if (owned->retired()) {
    return;
  }
  FreeLists& lists = freeLists();
  std::lock_guard guard(lists.mutex);
  auto& list = lists.bySize[owned->size()];
  if (list.size() < kFreeBlocksPerSize) {
    list.push_back(std::move(owned));
  }
  // Past the bound the block is unmapped as `owned` goes.
}

SurfaceLease acquireSurface(size_t bytes) {
  // An empty request still gets one page, since mmap refuses a length of zero.
  const size_t size = pageRounded(bytes == 0 ? 1 : bytes);
  if (size == 0) {
    return nullptr;
  }
  {
    FreeLists& lists = freeLists();
    std::lock_guard guard(lists.mutex);
    auto found = lists.bySize.find(size);
    if (found != lists.bySize.end() && !found->second.empty()) {
      std::unique_ptr<SurfaceBlock> block = std::move(found->second.back());
      found->second.pop_back();
      return lease(std::move(block));
    }
  }
  // Mapping runs outside the lock, so its system calls hold up no other thread.
  return lease(SurfaceBlock::map(size));
}

SurfaceLease leaseSurface(std::unique_ptr<SurfaceBlock> block) { return lease(std::move(block)); }

SurfaceLease lendSurface(SurfaceBlock& block, std::function<void(SurfaceBlock*)> giveBack) {
  blocksInUse.fetch_add(1, std::memory_order_relaxed);
  return SurfaceLease(&block, SurfaceReturn{std::move(giveBack)});
}

namespace {

std::atomic<uint64_t> lastSerial{0};

}  // namespace

}  // namespace standin::media

namespace {

// The size can never change, and nobody can map the block writable again:
// only the owner's own mapping, made before the seals, writes into it.
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE | F_SEAL_SEAL;

}  // namespace

std::unique_ptr<__IOSurface> __IOSurface::map(size_t size) {
  const int fd = memfd_create("standin-surface", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    return nullptr;
  }
  // Sizing must precede the seals, which forbid growing the file.
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return nullptr;
  }
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  // The writable mapping must exist by now: once F_SEAL_FUTURE_WRITE is set, the kernel refuses a
  // new one.
  if (fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
    munmap(data, size);
    close(fd);
    return nullptr;
  }
  return std::make_unique<__IOSurface>(Key{}, fd, static_cast<std::byte*>(data), size, true);
}

std::unique_ptr<__IOSurface> __IOSurface::adopt(int fd, size_t size) {
  // Only a block whose size nobody can change is safe to read from, and only
  // one that nobody else can map writable is safe to pass on to readers.
  struct stat status {};
  // A descriptor without sealing support gives -1, which has all bits set and would pass the mask
  // tests, hence the separate sign checks.
  const int seals = fcntl(fd, F_GET_SEALS);
  const bool writeSealed = seals >= 0 && (seals & (F_SEAL_FUTURE_WRITE | F_SEAL_WRITE)) != 0;
  if (size == 0 || fstat(fd, &status) != 0 || seals < 0 ||
      (seals & (F_SEAL_SHRINK | F_SEAL_SEAL)) != (F_SEAL_SHRINK | F_SEAL_SEAL) || !writeSealed ||
      status.st_size < 0 || static_cast<uint64_t>(status.st_size) < size) {
    close(fd);
    return nullptr;
  }
  // The file may be larger than `size`; only its first `size` bytes are mapped.
  void* data = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<__IOSurface>(Key{}, fd, static_cast<std::byte*>(data), size, false);
}

// Adding 1 to the old count makes the first serial 1, leaving 0 for IOSurfaceGetID to return for a
// null surface.
__IOSurface::__IOSurface(Key, int fd, std::byte* data, size_t size, bool writable)
    : serial_(standin::media::lastSerial.fetch_add(1, std::memory_order_relaxed) + 1),
      fd_(fd),
      data_(data),
      size_(size),
      writable_(writable) {
  standin::media::blocksMapped.fetch_add(1, std::memory_order_relaxed);
  standin::media::bytesMapped.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
}

__IOSurface::~__IOSurface() {
  munmap(data_, size_);
  close(fd_);
  standin::media::blocksMapped.fetch_sub(1, std::memory_order_relaxed);
  standin::media::bytesMapped.fetch_sub(static_cast<int64_t>(size_), std::memory_order_relaxed);
}

namespace standin {

// Three separate loads, so the numbers may not belong to one moment while other threads take or
// return blocks.
SurfaceMemoryStats surfaceMemoryStats() {
  return {media::blocksMapped.load(std::memory_order_relaxed), media::blocksInUse.load(std::memory_order_relaxed),
          media::bytesMapped.load(std::memory_order_relaxed)};
}

}  // namespace standin
