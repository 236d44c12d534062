// The sending side of frames: each pixel buffer sent to a peer stays
// referenced here, and so its block out of the recycler, until the peer
// releases it or goes.
#pragma once

#include <CoreMedia/CoreMedia.h>

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "ipc/transport/Messages.h"
#include "Held.h"

namespace standin::ipc {

class LentFrames {
 public:
  // `together`, when given, counts the lends of every LentFrames that shares it.
  explicit LentFrames(std::shared_ptr<std::atomic<size_t>> together = nullptr) : together_(std::move(together)) {}

  // The frame record for the sample (its lend taken, token set) and the fd
  // of its block, which stays valid while the lend lasts; nullopt for a
  // sample without a whole-frame pixel buffer.
  struct Outgoing {
    FrameMessage message;
    int fd;
  };
  std::optional<Outgoing> lend(CMSampleBufferRef sample, uint32_t stream, std::optional<uint64_t> hostTimeInNanoseconds,
                               uint32_t discontinuity);
  // A lend the peer let go of, or one whose frame could not be sent.
  void release(uint64_t token);
  // Every lend, as when the peer goes: their blocks are retired, never reused.
  void releaseAll();
  size_t count() const;
  // The lends of all that share the count (this one's when none is shared).
  size_t countTogether() const;

 private:
  void forgetLocked(size_t lends);

  // A reference to a lent pixel buffer, which cannot be locked for writing while any lasts.
  class Lend {
   public:
    explicit Lend(CVPixelBufferRef pixels);
    Lend(Lend&&) noexcept = default;
    Lend& operator=(Lend&&) = delete;
    ~Lend();
    CVPixelBufferRef get() const { return pixels_.get(); }

   private:
    Held<CVPixelBufferRef> pixels_;
  };

  const std::shared_ptr<std::atomic<size_t>> together_;
  mutable std::mutex mutex_;
  uint64_t lastToken_ = 0;
  std::map<uint64_t, Lend> lent_;
};

}  // namespace standin::ipc
