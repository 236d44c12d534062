// Who of the processes that connect is served: the rules as plain decisions,
// so that one process, idle connections or a crowd of video programs cannot
// lock out the application or each other.
//
// A connection waits for its Hello in a bounded waiting room. Its Hello then
// gives it a place: the application (the client that the extension's code
// requirement names) has a place of its own beside the slots for video
// programs, so it is never turned away for want of a slot. A connection keeps
// its place while it streams, and for a short while after its Hello or its
// last stop; past that it is idle and holds none (its next start takes one
// again, when there is one). One process holds a bounded share of it all,
// counted by the process's pid and start time, so a process that gets the pid
// of one that exited is not charged for what that one left behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace standin::ipc {

// A process, told apart from a later one that gets the same pid.
struct ProcessKey {
  ProcessKey(pid_t processID, uint64_t processStartTime = 0) : pid(processID), startTime(processStartTime) {}
  pid_t pid;
  uint64_t startTime;  // clock ticks after boot, from /proc
  auto operator<=>(const ProcessKey&) const = default;
};

class SessionSlots {
 public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    size_t general = 64;          // video programs served at once
    size_t applicationPlaces = 1; // the application, beside those
    size_t waiting = 32;          // connections that have not said Hello yet
    size_t perProcess = 16;       // of all connections, one process's
    size_t idle = 128;            // connections that hold no place; past that an idle one is closed
  };
  // What a connection may take to say Hello before it is closed.
  static constexpr auto kHelloDeadline = std::chrono::seconds(2);
  // How long a connection that streams nothing keeps its place.
  static constexpr auto kIdleDeadline = std::chrono::seconds(2);

  enum class Place { Waiting, General, Application, Idle };
  using Ticket = uint64_t;

  SessionSlots() = default;
  explicit SessionSlots(Limits limits) : limits_(limits) {}

  // A connection accepted from `peer`: its ticket, or nullopt when it is to
  // be closed unanswered.
  std::optional<Ticket> arrive(ProcessKey peer);
  // Its Hello: the place it is served in, or nullopt when every place it
  // may take is full (it is then closed, and should leave()).
  std::optional<Place> introduce(Ticket ticket, bool isApplication, Clock::time_point now);
  // A stream of the connection starts: false when it holds no place and
  // none is free (the start is refused). Each true is followed by one stop.
  bool streamStarting(Ticket ticket);
  void streamStopped(Ticket ticket, Clock::time_point now);
  // Places whose time is up are given back; what it returns is to be closed
  // (idle past the bound on idle connections).
  std::vector<Ticket> expire(Clock::time_point now);
  // When expire() has something to do next.
  std::optional<Clock::time_point> nextDeadline() const;
  // The connection has ended; unknown tickets are ignored.
  void leave(Ticket ticket);

  size_t count(Place place) const;
  size_t countOf(ProcessKey peer) const;

 private:
  struct Entry {
    ProcessKey peer;
    Place place;
    bool isApplication = false;
    int streams = 0;
    std::optional<Clock::time_point> placeDue;  // while it holds a place and streams nothing
  };

  std::optional<Place> freePlace(bool isApplication) const;
  void move(Entry& entry, Place place);

  const Limits limits_;
  Ticket next_ = 1;
  std::map<Ticket, Entry> entries_;
  std::map<ProcessKey, size_t> perProcess_;
  size_t counts_[4] = {0, 0, 0, 0};
};

}  // namespace standin::ipc
