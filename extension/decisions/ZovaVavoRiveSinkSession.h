// The sink stream's session rules: client counting, session numbers and what
// each start, stop and consume completion asks the stream to do. Plain
// state; the sink stream keeps it on its own queue.
#pragma once

#include <cstdint>

namespace kestro {

class ZovaVavoRiveSinkSession {
 public:
  enum class Change { None, Begin, End };
  // Continue: the loop asks again, when the consume schedule says.
  enum class Next { End, Continue };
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
  // An error does not end the session: what the platform answers when no
  // frame is waiting may be one, and a producer still streams.
  Completion complete(uint64_t session, bool hasBuffer) const;
  // Whether a paused request of `session` is still to be made.
  bool resumes(uint64_t session) const;

  uint64_t sessionID() const { return sessionID_; }
  int64_t streamingClientCount() const { return streamingClientCount_; }

 private:
  uint64_t sessionID_;
  int64_t streamingClientCount_ = 0;
};

}  // namespace kestro
