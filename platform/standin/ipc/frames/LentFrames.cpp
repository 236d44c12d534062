/*
 * Keeps sent pixel buffers referenced from lend() until their token comes back through release(),
 * or until releaseAll() ends them together. The token in the outgoing record is the key of the
 * matching Lend in the map, and a mutex guards both the map and the last token. A counter that
 * several senders may share moves with the map's size, so their lends can be summed without taking
 * each other's locks.
 */
#include "LentFrames.h"

#include <vector>

#include "framework/CrossProcessInterface.h"

namespace standin::ipc {
namespace {

WireTime wireTime(const CMTime& time) { return {time.value, time.timescale, time.flags, time.epoch}; }

const __CVBuffer* pixelBuffer(CVPixelBufferRef pixels) { return media::CFObject::as<__CVBuffer>(pixels); }

}  // namespace

LentFrames::Lend::Lend(CVPixelBufferRef pixels) : pixels_(Held<CVPixelBufferRef>::retain(pixels)) {
  if (const auto* buffer = pixelBuffer(pixels_.get())) {
    buffer->lent();
  }
}

// Runs before pixels_ drops its reference, so the buffer still exists when it is told. A
// moved-from Lend holds no buffer, which keeps the lent() and givenBack() calls paired through
// moves.
LentFrames::Lend::~Lend() {
  if (const auto* buffer = pixelBuffer(pixels_.get())) {
    buffer->givenBack();
  }
}

std::optional<LentFrames::Outgoing> LentFrames::lend(CMSampleBufferRef sample, uint32_t stream,
                                                     std::optional<uint64_t> hostTimeInNanoseconds,
                                                     uint32_t discontinuity) {
  const auto* object = media::CFObject::as<opaqueCMSampleBuffer>(sample);
  const auto* pixels = object == nullptr ? nullptr : media::CFObject::as<__CVBuffer>(object->imageBuffer());
  if (pixels == nullptr) {
    return std::nullopt;
  }
  const media::PixelBufferLayout& layout = pixels->layout();
  const media::SurfaceBlock& block = pixels->memory();
  auto message = makeMessage<FrameMessage>();
  message.stream = stream;
  message.discontinuity = discontinuity;
  message.block = block.serial();
  message.blockSize = block.size();
  message.width = layout.width;
  message.height = layout.height;
  message.bytesPerRow = layout.bytesPerRow;
  message.dataSize = layout.dataSize;
  message.pixelFormat = layout.pixelFormat;
  message.ioSurface = layout.ioSurface ? 1 : 0;
  message.duration = wireTime(object->timing().duration);
  message.presentationTime = wireTime(object->timing().presentationTimeStamp);
  message.decodeTime = wireTime(object->timing().decodeTimeStamp);
  message.hostTimeInNanoseconds = hostTimeInNanoseconds.value_or(0);
  message.hasHostTime = hostTimeInNanoseconds ? 1 : 0;
  {
    std::lock_guard lock(mutex_);
    // Counted up before use, so the first token is 1. The Lend is stored under the same lock,
    // before the caller can send the token.
    message.token = ++lastToken_;
    lent_.emplace(message.token, Lend(object->imageBuffer()));
    if (together_) {
      together_->fetch_add(1, std::memory_order_relaxed);
    }
  }
  return Outgoing{message, block.fd()};
}

void LentFrames::release(uint64_t token) {
  // Declared before the lock and so destroyed after it: the buffer's last reference may go here,
  // and that must not happen under mutex_. An unknown or repeated token changes nothing.
  std::optional<Lend> released;
  std::lock_guard lock(mutex_);
  auto found = lent_.find(token);
  if (found != lent_.end()) {
    released.emplace(std::move(found->second));
    lent_.erase(found);
    forgetLocked(1);
  }
}

void LentFrames::releaseAll() {
  // Also outlives the lock. The blocks are retired while these references still hold them, before
  // dropping the references could make them reusable.
  std::map<uint64_t, Lend> released;
  std::lock_guard lock(mutex_);
  released.swap(lent_);
  // The peer never gave these back: a process it passed them on to may still read them.
  for (const auto& [token, lend] : released) {
    if (const auto* buffer = pixelBuffer(lend.get())) {
      buffer->memory().retire();
    }
  }
  forgetLocked(released.size());
}

void LentFrames::forgetLocked(size_t lends) {
  if (together_) {
    together_->fetch_sub(lends, std::memory_order_relaxed);
  }
}

size_t LentFrames::countTogether() const {
  return together_ ? together_->load(std::memory_order_relaxed) : count();
}

size_t LentFrames::count() const {
  std::lock_guard lock(mutex_);
  return lent_.size();
}

}  // namespace standin::ipc
