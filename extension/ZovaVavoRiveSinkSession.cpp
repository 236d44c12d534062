#include "ZovaVavoRiveSinkSession.h"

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
  // A stop without a start changes neither the count nor the number.
  if (streamingClientCount_ <= 0) {
    return Change::None;
  }
  if (--streamingClientCount_ != 0) {
    return Change::None;
  }
  // Also reached when the first start had no client, so an End can come without a Begin before it.
  ++sessionID_;
  return Change::End;
}

ZovaVavoRiveSinkSession::Completion ZovaVavoRiveSinkSession::complete(uint64_t session, bool hasBuffer,
                                                                      bool hasError) const {
  if (session != sessionID_) {
    return {false, hasBuffer, Next::End};
  }
  if (!hasBuffer) {
    if (hasError || streamingClientCount_ <= 0) {
      return {false, false, Next::End};
    }
    return {false, false, Next::RequestAfterPause};
  }
  if (streamingClientCount_ < 1) {
    return {false, true, Next::End};
  }
  return {true, true, hasError ? Next::End : Next::RequestNow};
}

bool ZovaVavoRiveSinkSession::resumesAfterPause(uint64_t session) const {
  return session == sessionID_ && streamingClientCount_ >= 1;
}

}  // namespace kestro
