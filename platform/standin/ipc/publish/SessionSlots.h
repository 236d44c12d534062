// Who of the processes that connect is served: the rules as plain decisions,
// so that one process, idle connections or a crowd of video programs cannot
// lock out the application or each other.
//
// A connection waits for its Hello in a bounded waiting room. Its Hello then
// gives it a place: the application (a client with a code identity) has a
// place of its own beside the slots for video programs, so it is never
// turned away for want of a slot. One process holds a bounded share of it all.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

namespace standin::ipc {

class SessionSlots {
 public:
  struct Limits {
    size_t general = 64;          // video programs served at once
    size_t applicationPlaces = 1; // clients with a code identity, beside those
    size_t waiting = 32;          // connections that have not said Hello yet
    size_t perProcess = 16;       // of all the above, one process's connections
  };
  // What a connection may take to say Hello before it is closed.
  static constexpr auto kHelloDeadline = std::chrono::seconds(2);

  enum class Place { Waiting, General, Application };
  using Ticket = uint64_t;

  SessionSlots() = default;
  explicit SessionSlots(Limits limits) : limits_(limits) {}

  // A connection accepted from `peer`: its ticket, or nullopt when it is to
  // be closed unanswered.
  std::optional<Ticket> arrive(pid_t peer);
  // Its Hello: the place it is served in, or nullopt when every place it
  // may take is full (it is then closed, and should leave()).
  std::optional<Place> introduce(Ticket ticket, bool hasCodeIdentity);
  // The connection has ended; unknown tickets are ignored.
  void leave(Ticket ticket);

  size_t count(Place place) const;
  size_t countOf(pid_t peer) const;

 private:
  struct Entry {
    pid_t peer;
    Place place;
  };

  const Limits limits_;
  Ticket next_ = 1;
  std::map<Ticket, Entry> entries_;
  std::map<pid_t, size_t> perProcess_;
  size_t counts_[3] = {0, 0, 0};
};

}  // namespace standin::ipc
