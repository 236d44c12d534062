// Pixel buffers: a layout over one block of surface memory, which goes back
// to the recycler with the buffer's last reference. The base address is
// there only while the buffer is locked.
#pragma once

#include <atomic>
#include <mutex>

#include "media/corefoundation/CFObject.h"
#include "PixelBufferLayout.h"
#include "media/iosurface/SurfaceMemory.h"

struct __CVBuffer final : standin::media::CFObject {
  static constexpr standin::ObjectKind kKind = standin::ObjectKind::PixelBuffer;

  // The memory must hold at least layout.dataSize bytes.
  __CVBuffer(const standin::media::PixelBufferLayout& layout, standin::media::SurfaceLease memory)
      : CFObject(kKind), layout_(layout), memory_(std::move(memory)) {}

  const standin::media::PixelBufferLayout& layout() const { return layout_; }
  standin::media::SurfaceBlock& memory() const { return *memory_; }

  // A writable lock fails on memory this process may only read, and while
  // the buffer is lent to another process: a frame once sent is not
  // written again until the receiver has let it go.
  CVReturn lock(CVPixelBufferLockFlags flags) const;
  void lent() const { lends_.fetch_add(1, std::memory_order_acq_rel); }
  void givenBack() const { lends_.fetch_sub(1, std::memory_order_acq_rel); }
  // Must match an earlier lock's flags.
  CVReturn unlock(CVPixelBufferLockFlags flags) const;
  void* baseAddress() const;

 private:
  const standin::media::PixelBufferLayout layout_;
  const standin::media::SurfaceLease memory_;
  mutable std::mutex lockMutex_;
  mutable int readOnlyLocks_ = 0;
  mutable int readWriteLocks_ = 0;
  mutable std::atomic<int> lends_{0};
};

namespace standin::media {
// A new buffer of that layout on recycled or new surface memory.
CVReturn createPixelBuffer(const PixelBufferLayout& layout, CVPixelBufferRef* out);
}  // namespace standin::media
