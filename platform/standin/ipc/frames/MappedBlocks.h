// The receiving side of frames: wraps each received frame's block in a new
// pixel buffer and sample, mapping a block once and keeping the mapping for
// the next time the sender lends it. When the last reference to a wrapping
// pixel buffer goes, the sender is told (through `released`) that its lend
// is over; the mapping outlives this object while a wrapper uses it.
#pragma once

#include <CoreMedia/CoreMedia.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "ipc/transport/FileDescriptor.h"
#include "ipc/transport/Messages.h"
#include "Held.h"

namespace standin::ipc {

// Bytes of peers' blocks that may be mapped at once; a block that would
// pass the limit is not mapped (its frame is refused).
class MappingBudget {
 public:
  explicit MappingBudget(uint64_t limit) : limit_(limit) {}
  // What every receiver of this process shares.
  static MappingBudget& process();
  bool take(uint64_t bytes);
  void giveBack(uint64_t bytes);
  uint64_t used() const { return used_.load(std::memory_order_relaxed); }

 private:
  const uint64_t limit_;
  std::atomic<uint64_t> used_{0};
};

class MappedBlocks {
 public:
  // Idle mappings kept for reuse; past this the least recently used go.
  static constexpr size_t kIdleMappings = 16;
  // What one peer's blocks may take of this process's address space: room
  // for the largest frame, or for the idle and lent blocks of ordinary ones.
  static constexpr uint64_t kMaxBytesPerPeer = (uint64_t{5} << 30) / 4;
  // What all peers' blocks may take together.
  static constexpr uint64_t kMaxBytesPerProcess = uint64_t{4} << 30;

  // `released` is called with a lend token from whatever thread drops the
  // last reference, never under a lock of this object.
  explicit MappedBlocks(std::function<void(uint64_t token)> released, uint64_t peerLimit = kMaxBytesPerPeer,
                        MappingBudget& process = MappingBudget::process());
  ~MappedBlocks();
  MappedBlocks(const MappedBlocks&) = delete;
  MappedBlocks& operator=(const MappedBlocks&) = delete;

  // A sample over the frame's block, or null when the record does not
  // describe a sound frame of that block (its lend is then released at once).
  Held<CMSampleBufferRef> wrap(const FrameMessage& frame, FileDescriptor fd);

  size_t mappings() const;
  uint64_t bytesMapped() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The checks on a received frame's layout, and that its block is no larger
// than the layout needs (its data, rounded up to whole pages).
bool frameLayoutIsSound(const FrameMessage& frame);

}  // namespace standin::ipc
