// Pools: a fixed layout from which buffers are made on recycled surface
// memory. Buffers refer to no pool, so they outlive a released pool safely.
#pragma once

#include "media/corefoundation/CFObject.h"
#include "PixelBufferLayout.h"

struct __CVPixelBufferPool final : standin::media::CFObject {
  static constexpr standin::ObjectKind kKind = standin::ObjectKind::PixelBufferPool;

  explicit __CVPixelBufferPool(const standin::media::PixelBufferLayout& layout) : CFObject(kKind), layout_(layout) {}
  const standin::media::PixelBufferLayout& layout() const { return layout_; }

 private:
  const standin::media::PixelBufferLayout layout_;
};
