/*
 * Keeps the books on connections: an entry per ticket, with running totals per place and per
 * process that must change in step with it. A ticket starts in Waiting at arrive(), gets a served
 * place from introduce(), may drop to Idle in expire() and climb back in streamStarting(), and
 * leave() takes it off the totals. Deadlines sit in the entries and the caller passes in the time,
 * so nothing here waits. Nothing here locks either: callers must make these calls one at a time.
 */
#include "SessionSlots.h"

namespace standin::ipc {

std::optional<SessionSlots::Ticket> SessionSlots::arrive(ProcessKey peer) {
  // Both bounds are checked before anything changes, so a refusal leaves no trace. With perProcess
  // at 16, a process holding 16 connections is refused even while the waiting room is empty.
  if (counts_[static_cast<size_t>(Place::Waiting)] >= limits_.waiting || countOf(peer) >= limits_.perProcess) {
    return std::nullopt;
  }
  const Ticket ticket = next_++;
  entries_.emplace(ticket, Entry{peer, Place::Waiting, false, 0, std::nullopt});
  ++perProcess_[peer];
  ++counts_[static_cast<size_t>(Place::Waiting)];
  return ticket;
}

std::optional<SessionSlots::Place> SessionSlots::freePlace(bool isApplication) const {
  // The application takes its own place first, so video programs keep theirs.
  if (isApplication && count(Place::Application) < limits_.applicationPlaces) {
    return Place::Application;
  }
  // A second application connection, with the one application place taken, competes for a general
  // slot like any other.
  if (count(Place::General) < limits_.general) {
    return Place::General;
  }
  return std::nullopt;
}

void SessionSlots::move(Entry& entry, Place place) {
  --counts_[static_cast<size_t>(entry.place)];
  ++counts_[static_cast<size_t>(place)];
  entry.place = place;
}

std::optional<SessionSlots::Place> SessionSlots::introduce(Ticket ticket, bool isApplication, Clock::time_point now) {
  auto found = entries_.find(ticket);
  if (found == entries_.end()) {
    return std::nullopt;
  }
  Entry& entry = found->second;
  if (entry.place != Place::Waiting) {
    return entry.place;  // a later Hello keeps what the first gave
  }
  // Without a free place the entry stays in Waiting and goes on counting there until leave().
  const std::optional<Place> place = freePlace(isApplication);
  if (place) {
    entry.isApplication = isApplication;
    entry.placeDue = now + kIdleDeadline;
    move(entry, *place);
  }
  return place;
}

bool SessionSlots::streamStarting(Ticket ticket) {
  auto found = entries_.find(ticket);
  if (found == entries_.end() || found->second.place == Place::Waiting) {
    return false;
  }
  Entry& entry = found->second;
  if (entry.place == Place::Idle) {
    const std::optional<Place> place = freePlace(entry.isApplication);
    if (!place) {
      return false;
    }
    move(entry, *place);
  }
  ++entry.streams;
  entry.placeDue.reset();
  return true;
}

void SessionSlots::streamStopped(Ticket ticket, Clock::time_point now) {
  auto found = entries_.find(ticket);
  if (found == entries_.end() || found->second.streams == 0) {
    return;
  }
  // Only the last stop starts the clock: with two streams, the first stop leaves 1 and no
  // deadline.
  if (--found->second.streams == 0) {
    found->second.placeDue = now + kIdleDeadline;
  }
}

std::vector<SessionSlots::Ticket> SessionSlots::expire(Clock::time_point now) {
  std::vector<Ticket> closing;
  for (auto& [ticket, entry] : entries_) {
    if (!entry.placeDue || now < *entry.placeDue) {
      continue;
    }
    // Cleared on both paths: a deadline left in the past would keep coming back from
    // nextDeadline(), and the ticket would be reported again.
    entry.placeDue.reset();
    if (count(Place::Idle) >= limits_.idle) {
      closing.push_back(ticket);  // keeps its place until it has gone
    } else {
      move(entry, Place::Idle);
    }
  }
  return closing;
}

std::optional<SessionSlots::Clock::time_point> SessionSlots::nextDeadline() const {
  std::optional<Clock::time_point> next;
  for (const auto& [ticket, entry] : entries_) {
    if (entry.placeDue && (!next || *entry.placeDue < *next)) {
      next = entry.placeDue;
    }
  }
  return next;
}

void SessionSlots::leave(Ticket ticket) {
  auto found = entries_.find(ticket);
  if (found == entries_.end()) {
    return;
  }
  --counts_[static_cast<size_t>(found->second.place)];
  if (auto process = perProcess_.find(found->second.peer); process != perProcess_.end() && --process->second == 0) {
    perProcess_.erase(process);
  }
  entries_.erase(found);
}

size_t SessionSlots::count(Place place) const { return counts_[static_cast<size_t>(place)]; }

size_t SessionSlots::countOf(ProcessKey peer) const {
  auto found = perProcess_.find(peer);
  return found == perProcess_.end() ? 0 : found->second;
}

}  // namespace standin::ipc
