/*
 * Turns frame records received from another process into sample buffers laid over mapped blocks.
 * wrap checks the layout, finds or adopts the mapping under the frame's serial, counts one more
 * user and hands a lease to the new pixel buffer. When that lease ends, its callback drops the
 * user, parks an unused mapping in the idle list and reports the token. The callback holds the
 * state by shared_ptr, so it still works after the MappedBlocks object is destroyed.
 */
#include "MappedBlocks.h"

#include <list>
#include <map>
#include <mutex>

#include "../../../src/media/FormatDescription.h"
#include "../../../src/media/PixelBuffer.h"
#include "../../../src/media/SampleBuffer.h"

namespace standin::ipc {
namespace {

CMTime cmTime(const WireTime& time) { return {time.value, time.timescale, time.flags, time.epoch}; }

}  // namespace

struct MappedBlocks::State {
  struct Mapping {
    std::unique_ptr<media::SurfaceBlock> block;
    size_t users = 0;
  };

  explicit State(std::function<void(uint64_t)> onReleased) : released(std::move(onReleased)) {}

  // Const from construction on, so threads may call it without holding the mutex.
  const std::function<void(uint64_t)> released;
  std::mutex mutex;
  std::map<uint64_t, Mapping> bySerial;
  std::list<uint64_t> idle;  // least recently used first

  // Drops idle mappings past the bound; what goes is unmapped by the caller.
  void trimLocked(std::vector<std::unique_ptr<media::SurfaceBlock>>& unmapped) {
    // With 17 idle serials and a bound of 16, one pass drops the front one. The block is moved out
    // instead of destroyed here because the caller still holds the mutex.
    while (idle.size() > kIdleMappings) {
      auto found = bySerial.find(idle.front());
      idle.pop_front();
      if (found != bySerial.end()) {
        unmapped.push_back(std::move(found->second.block));
        bySerial.erase(found);
      }
    }
  }
};

bool frameLayoutIsSound(const FrameMessage& frame) {
  const uint64_t maxDimension = static_cast<uint64_t>(media::kMaxDimension);
  // The order matters: width and height are bounded before they enter a product. A frame 1920 wide
  // and 1080 high needs at least 7680 bytes per row and 8,294,400 bytes of data.
  return frame.width >= 1 && frame.height >= 1 && frame.width <= maxDimension && frame.height <= maxDimension &&
         frame.pixelFormat == kCVPixelFormatType_32BGRA && frame.bytesPerRow >= frame.width * 4 &&
         frame.bytesPerRow <= frame.width * 4 + media::kMaxAlignment + media::kMaxExtraBytesPerRow &&
         frame.dataSize >= frame.bytesPerRow * frame.height && frame.dataSize <= media::kMaxDataSize &&
         frame.dataSize <= frame.blockSize;
}

MappedBlocks::MappedBlocks(std::function<void(uint64_t token)> released)
    : state_(std::make_shared<State>(std::move(released))) {}

MappedBlocks::~MappedBlocks() = default;

Held<CMSampleBufferRef> MappedBlocks::wrap(const FrameMessage& frame, FileDescriptor fd) {
  media::SurfaceBlock* block = nullptr;
  if (frameLayoutIsSound(frame)) {
    std::vector<std::unique_ptr<media::SurfaceBlock>> unmapped;
    std::lock_guard lock(state_->mutex);
    auto found = state_->bySerial.find(frame.block);
    if (found == state_->bySerial.end() && fd) {
      if (auto adopted = media::SurfaceBlock::adopt(fd.release(), frame.blockSize)) {
        found = state_->bySerial.emplace(frame.block, State::Mapping{std::move(adopted), 0}).first;
      }
    }
    // The layout was checked against the record's block size, so the mapping must have that same
    // size or the data could run past its end.
    if (found != state_->bySerial.end() && found->second.block->size() == frame.blockSize) {
      // The first user takes the serial off the idle list, which keeps trimLocked from unmapping a
      // block in use and keeps the pointer below valid once the lock is gone.
      if (found->second.users++ == 0) {
        state_->idle.remove(frame.block);
      }
      block = found->second.block.get();
    }
  }
  // No lease exists on this path to return the token later, so it is returned here, after the
  // lock's scope.
  if (block == nullptr) {
    state_->released(frame.token);
    return {};
  }

  // The lend ends when the wrapper's memory is given back.
  auto lease =
      media::lendSurface(*block, [state = state_, serial = frame.block, token = frame.token](media::SurfaceBlock*) {
        // Declared outside the locked scope so that trimmed blocks are unmapped after the mutex is
        // released.
        std::vector<std::unique_ptr<media::SurfaceBlock>> unmapped;
        {
          std::lock_guard lock(state->mutex);
          auto found = state->bySerial.find(serial);
          if (found != state->bySerial.end() && --found->second.users == 0) {
            state->idle.push_back(serial);
            state->trimLocked(unmapped);
          }
        }
        state->released(token);
      });
  media::PixelBufferLayout layout;
  layout.width = frame.width;
  layout.height = frame.height;
  layout.pixelFormat = frame.pixelFormat;
  layout.bytesPerRow = frame.bytesPerRow;
  layout.dataSize = frame.dataSize;
  layout.ioSurface = frame.ioSurface != 0;
  auto pixels = Held<CVPixelBufferRef>::adopt(media::makeObject<__CVBuffer>(layout, std::move(lease)));
  auto description = Held<CMFormatDescriptionRef>::adopt(media::makeObject<opaqueCMFormatDescription>(
      kCMMediaType_Video, frame.pixelFormat,
      CMVideoDimensions{static_cast<int32_t>(frame.width), static_cast<int32_t>(frame.height)}, nullptr));
  const CMSampleTimingInfo timing{cmTime(frame.duration), cmTime(frame.presentationTime), cmTime(frame.decodeTime)};
  return Held<CMSampleBufferRef>::adopt(media::makeObject<opaqueCMSampleBuffer>(
      pixels.get(), description.get(), timing,
      frame.hasHostTime != 0 ? std::optional(frame.hostTimeInNanoseconds) : std::nullopt));
}

// Counts mappings in use and idle ones alike.
size_t MappedBlocks::mappings() const {
  std::lock_guard lock(state_->mutex);
  return state_->bySerial.size();
}

}  // namespace standin::ipc
