// The sink stream's session rules: client counting, session numbers and what
// each start, stop and consume completion asks the stream to do. Plain
// state; the sink stream keeps it on its own queue.
#pragma once

#include <cstdint>

namespace kestro {

class ZovaVavoRiveSinkSession {
 public:
  // With the producer idle the platform answers at once with nothing, so the
  // next request waits a tenth of a frame instead of spinning.
  static constexpr uint64_t idleRequestPause = 3'333'333;

  enum class Change { None, Begin, End };
  enum class Next { End, RequestNow, RequestAfterPause };
  struct Completion {
    bool forward;
    bool announce;
    Next next;
  };

  explicit ZovaVavoRiveSinkSession(uint64_t sessionID = 0) : sessionID_(sessionID) {}

  // Begin: a new session number, and the loop starts with the stored client.
  Change start(bool hasAuthorizedClient);
  // End: a new session number, which makes every outstanding request stale.
  Change stop();
  Completion complete(uint64_t session, bool hasBuffer, bool hasError) const;
  // Whether a paused request of `session` is still to be made.
  bool resumesAfterPause(uint64_t session) const;

  uint64_t sessionID() const { return sessionID_; }
  int64_t streamingClientCount() const { return streamingClientCount_; }

 private:
  uint64_t sessionID_;
  int64_t streamingClientCount_ = 0;
};

}  // namespace kestro
