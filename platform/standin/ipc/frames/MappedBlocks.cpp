/*
 * Turns received frame records into sample buffers over mapped memory. wrap() checks the layout,
 * finds or makes the mapping under the block's serial, counts one more user and builds the sample
 * on a lease. When the lease ends, the user count falls, an unused mapping joins the idle list,
 * and the sender's token is released. Leases share ownership of State, so the mappings, the
 * budgets and the callback stay usable after MappedBlocks is gone.
 */
#include "MappedBlocks.h"

#include <unistd.h>

#include <list>
#include <map>
#include <mutex>

#include "NeverDestroyed.h"
#include "framework/CrossProcessInterface.h"

namespace standin::ipc {
namespace {

CMTime cmTime(const WireTime& time) { return {time.value, time.timescale, time.flags, time.epoch}; }

}  // namespace

MappingBudget& MappingBudget::process() {
  static kestro::NeverDestroyed<MappingBudget> budget(MappedBlocks::kMaxBytesPerProcess);
  return budget.get();
}

bool MappingBudget::take(uint64_t bytes) {
  // A failed exchange reloads used, so the limit is checked again against the newer value.
  // Comparing with limit_ - bytes avoids overflow in used + bytes: with a limit of 100 and 70
  // used, 40 is refused because 70 > 60, and 30 fits.
  uint64_t used = used_.load(std::memory_order_relaxed);
  do {
    if (bytes > limit_ || used > limit_ - bytes) {
      return false;
    }
  } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

void MappingBudget::giveBack(uint64_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }

struct MappedBlocks::State {
  // A mapped block, counted against both budgets while it exists.
  class Counted {
   public:
    Counted(std::unique_ptr<media::SurfaceBlock> block, MappingBudget& peer, MappingBudget& process)
        : block_(std::move(block)), peer_(&peer), process_(&process) {}
    // The source is left without a block, so its destructor gives nothing back and the bytes stay
    // counted once.
    Counted(Counted&& other) noexcept
        : block_(std::move(other.block_)), peer_(other.peer_), process_(other.process_) {}
    Counted& operator=(Counted&&) = delete;
    ~Counted() {
      if (block_) {
        // The size is read while the block exists, and the bytes go back only after the unmapping,
        // so the budgets do not show room that is still mapped.
        const uint64_t size = block_->size();
        block_.reset();
        peer_->giveBack(size);
        process_->giveBack(size);
      }
    }
    media::SurfaceBlock* get() const { return block_.get(); }

   private:
    std::unique_ptr<media::SurfaceBlock> block_;
    MappingBudget* peer_;
    MappingBudget* process_;
  };
  struct Mapping {
    Counted block;
    size_t users = 0;
  };

  State(std::function<void(uint64_t)> onReleased, uint64_t peerLimit, MappingBudget& processBudget)
      : released(std::move(onReleased)), peer(peerLimit), process(processBudget) {}

  const std::function<void(uint64_t)> released;
  // Declared before bySerial and so destroyed after it: mappings that go with State still give
  // their bytes back to this budget.
  MappingBudget peer;
  MappingBudget& process;
  std::mutex mutex;
  // A mapping with users above zero is not in idle, and only serials taken from idle are erased.
  std::map<uint64_t, Mapping> bySerial;
  std::list<uint64_t> idle;  // least recently used first

  // Drops the least recently used idle mapping; false when none is idle.
  bool dropOldestIdleLocked(std::vector<Counted>& unmapped) {
    while (!idle.empty()) {
      auto found = bySerial.find(idle.front());
      idle.pop_front();
      if (found != bySerial.end()) {
        unmapped.push_back(std::move(found->second.block));
        bySerial.erase(found);
        return true;
      }
    }
    return false;
  }

  // Drops idle mappings past the bound; what goes is unmapped by the caller.
  void trimLocked(std::vector<Counted>& unmapped) {
    // The caller's vector holds what is dropped, so the unmapping can wait until the mutex is
    // free.
    while (idle.size() > kIdleMappings && dropOldestIdleLocked(unmapped)) {
    }
  }

  // Room in both budgets for a new mapping, made by unmapping idle ones if need be.
  bool reserveLocked(uint64_t bytes) {
    // On success the bytes are already counted in both budgets, and the caller must hand them to a
    // Counted or give them back. Each failed try drops one idle mapping of this object. If other
    // peers fill the process budget, this goes on until none is idle and then fails.
    while (true) {
      if (peer.take(bytes)) {
        if (process.take(bytes)) {
          return true;
        }
        peer.giveBack(bytes);
      }
      // Unmapped at once, so that the budgets see the room.
      std::vector<Counted> dropped;
      if (!dropOldestIdleLocked(dropped)) {
        return false;
      }
      dropped.clear();
    }
  }
};

namespace {

uint64_t pageRounded(uint64_t bytes) {
  static const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  // Rounds up by integer division: with 4096-byte pages, 5000 becomes 9095 / 4096 = 2 pages, or
  // 8192, while 4096 stays 4096.
  return (bytes + page - 1) / page * page;
}

}  // namespace

bool frameLayoutIsSound(const FrameMessage& frame) {
  // A 1920 by 1080 frame needs rows of at least 7680 bytes, and so at least 8294400 bytes of data.
  // With exactly that much and 4096-byte pages, the block must be exactly 2025 pages, since the
  // data already fills them. The upper bound on blockSize stops a small frame from claiming a
  // large mapping.
  const uint64_t maxDimension = static_cast<uint64_t>(media::kMaxDimension);
  return frame.width >= 1 && frame.height >= 1 && frame.width <= maxDimension && frame.height <= maxDimension &&
         frame.pixelFormat == kCVPixelFormatType_32BGRA && frame.bytesPerRow >= frame.width * 4 &&
         frame.bytesPerRow <= frame.width * 4 + media::kMaxAlignment + media::kMaxExtraBytesPerRow &&
         frame.dataSize >= frame.bytesPerRow * frame.height && frame.dataSize <= media::kMaxDataSize &&
         frame.dataSize <= frame.blockSize && frame.blockSize <= pageRounded(frame.dataSize);
}

MappedBlocks::MappedBlocks(std::function<void(uint64_t token)> released, uint64_t peerLimit,
                           MappingBudget& process)
    : state_(std::make_shared<State>(std::move(released), peerLimit, process)) {}

MappedBlocks::~MappedBlocks() = default;

Held<CMSampleBufferRef> MappedBlocks::wrap(const FrameMessage& frame, FileDescriptor fd) {
  media::SurfaceBlock* block = nullptr;
  if (frameLayoutIsSound(frame)) {
    std::lock_guard lock(state_->mutex);
    auto found = state_->bySerial.find(frame.block);
    // The descriptor is needed only for a serial not mapped yet. A new mapping starts with no
    // users and is counted just below, like a reused one.
    if (found == state_->bySerial.end() && fd && state_->reserveLocked(frame.blockSize)) {
      if (auto adopted = media::SurfaceBlock::adopt(fd.release(), frame.blockSize)) {
        found = state_->bySerial
                    .emplace(frame.block,
                             State::Mapping{State::Counted(std::move(adopted), state_->peer, state_->process), 0})
                    .first;
      } else {
        state_->peer.giveBack(frame.blockSize);
        state_->process.giveBack(frame.blockSize);
      }
    }
    // A known serial that comes with another size is refused, since the existing mapping would not
    // match the record.
    if (found != state_->bySerial.end() && found->second.block.get()->size() == frame.blockSize) {
      // The first user takes the mapping off the idle list, so it cannot be unmapped while in use.
      // That also keeps the block pointer valid after the lock is left.
      if (found->second.users++ == 0) {
        state_->idle.remove(frame.block);
      }
      block = found->second.block.get();
    }
  }
  if (block == nullptr) {
    state_->released(frame.token);
    return {};
  }

  // The lend ends when the wrapper's memory is given back.
  auto lease =
      media::lendSurface(*block, [state = state_, serial = frame.block, token = frame.token](media::SurfaceBlock*) {
        // Lives past the inner scope, so trimmed blocks are unmapped without the mutex held.
        std::vector<State::Counted> unmapped;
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
  // hasHostTime tells a missing host time from a real time of zero.
  return Held<CMSampleBufferRef>::adopt(media::makeObject<opaqueCMSampleBuffer>(
      pixels.get(), description.get(), timing,
      frame.hasHostTime != 0 ? std::optional(frame.hostTimeInNanoseconds) : std::nullopt, frame.sequenceNumber));
}

size_t MappedBlocks::mappings() const {
  std::lock_guard lock(state_->mutex);
  return state_->bySerial.size();
}

uint64_t MappedBlocks::bytesMapped() const { return state_->peer.used(); }

}  // namespace standin::ipc
