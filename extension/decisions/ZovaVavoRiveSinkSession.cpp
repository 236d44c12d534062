/*
 * Counts streaming clients and moves the session number when a session begins or ends; requests
 * are then judged by the number they carry. From number 5 a start with a client gives 6 and the
 * last stop 7, so an answer carrying 6 is stale.
 */
#include "decisions/ZovaVavoRiveSinkSession.h"

namespace kestro {

ZovaVavoRiveSinkSession::Change ZovaVavoRiveSinkSession::start(bool hasAuthorizedClient) {
  const int64_t previous = streamingClientCount_++;
  // Later starts only count, also when the first one found no client.
  if (previous != 0 || !hasAuthorizedClient) {
    return Change::None;
  }
  ++sessionID_;  // unsigned: wraps from the largest value to 0
  return Change::Begin;
}

ZovaVavoRiveSinkSession::Change ZovaVavoRiveSinkSession::stop() {
  // A surplus stop leaves the count at 0, so the next start still sees 0 before it.
  if (streamingClientCount_ <= 0) {
    return Change::None;
  }
  if (--streamingClientCount_ != 0) {
    return Change::None;
  }
  ++sessionID_;
  return Change::End;
}

ZovaVavoRiveSinkSession::Completion ZovaVavoRiveSinkSession::complete(uint64_t session, bool hasBuffer) const {
  // A stale buffer is not forwarded but still announced, because it was consumed.
  if (session != sessionID_) {
    return {false, hasBuffer, Next::End};
  }
  if (!hasBuffer) {
    return {false, false, streamingClientCount_ <= 0 ? Next::End : Next::Continue};
  }
  if (streamingClientCount_ < 1) {
    return {false, true, Next::End};
  }
  return {true, true, Next::Continue};
}

bool ZovaVavoRiveSinkSession::resumes(uint64_t session) const {
  return session == sessionID_ && streamingClientCount_ >= 1;
}

}  // namespace kestro
