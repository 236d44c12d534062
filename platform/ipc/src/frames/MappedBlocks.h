// The receiving side of frames: wraps each received frame's block in a new
// pixel buffer and sample, mapping a block once and keeping the mapping for
// the next time the sender lends it. When the last reference to a wrapping
// pixel buffer goes, the sender is told (through `released`) that its lend
// is over; the mapping outlives this object while a wrapper uses it.
#pragma once

#include <CoreMedia/CoreMedia.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "../transport/FileDescriptor.h"
#include "../transport/Messages.h"
#include "Held.h"

namespace standin::ipc {

class MappedBlocks {
 public:
  // Idle mappings kept for reuse; past this the least recently used go.
  static constexpr size_t kIdleMappings = 16;

  // `released` is called with a lend token from whatever thread drops the
  // last reference, never under a lock of this object.
  explicit MappedBlocks(std::function<void(uint64_t token)> released);
  ~MappedBlocks();
  MappedBlocks(const MappedBlocks&) = delete;
  MappedBlocks& operator=(const MappedBlocks&) = delete;

  // A sample over the frame's block, or null when the record does not
  // describe a sound frame of that block (its lend is then released at once).
  Held<CMSampleBufferRef> wrap(const FrameMessage& frame, FileDescriptor fd);

  size_t mappings() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The checks on a received frame's layout, apart from the block.
bool frameLayoutIsSound(const FrameMessage& frame);

}  // namespace standin::ipc
