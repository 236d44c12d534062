// How a stream of the served device sees one client in another process: the
// framework hands it what a source stream sends and the sink stream's
// consume requests. Source buffers go out as frames at once, never waiting
// (a reader that holds too many loses the newest); the sink frames that the
// client sent wait here, oldest first, for the next consume requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "framework/CrossProcessInterface.h"
#include "ipc/frames/Held.h"
#include "ipc/frames/LentFrames.h"
#include "ipc/transport/Connection.h"

namespace standin::ipc {

class StreamEndpoint : public framework::ClientEndpoint {
 public:
  // Source frames a reader may hold before newer ones are dropped.
  static constexpr size_t kMaxLentToReader = 16;
  // Once all readers together hold this many, so that readers that never
  // release cannot pin the sender's memory without bound, only a reader
  // that holds fewer than kFairShare still gets frames: those that hold on
  // to frames miss them, never one that keeps up.
  static constexpr size_t kMaxLentToAllReaders = 32;
  static constexpr size_t kFairShare = 8;
  static constexpr bool mayLend(size_t heldByReader, size_t heldTogether) {
    return heldByReader < kMaxLentToReader && (heldTogether < kMaxLentToAllReaders || heldByReader < kFairShare);
  }

  StreamEndpoint(uint32_t handle, std::weak_ptr<Connection> connection, std::shared_ptr<LentFrames> lent);

  void deliverSample(uint64_t clientID, CMSampleBufferRef sample, uint32_t discontinuity,
                     uint64_t hostTimeInNanoseconds, uint64_t sequenceNumber) override;
  void answerConsumeRequest(const std::shared_ptr<framework::ConsumeRequest>& request, bool streaming) override;

  // A start of the stream: the number its credits carry, an empty slot, and
  // sink frames taken in from now on.
  uint64_t begin();
  // A stop, or the client gone: the waiting frame is let go, and frames
  // that still arrive are not taken in.
  void end();
  // Sink frames that may wait for consume requests: as many as the client
  // has credits, so one more than that is a client that ignores them.
  static constexpr size_t kMaxWaiting = 2;
  // A sink frame from the client, behind those still waiting; one past
  // kMaxWaiting is let go.
  void hold(Held<CMSampleBufferRef> sample);

 private:
  const uint32_t handle_;
  const std::weak_ptr<Connection> connection_;
  const std::shared_ptr<LentFrames> lent_;
  mutable std::mutex mutex_;
  uint64_t generation_ = 0;
  bool accepting_ = false;
  std::deque<Held<CMSampleBufferRef>> waiting_;
};

}  // namespace standin::ipc
