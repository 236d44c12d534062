#include "SessionSlots.h"

namespace standin::ipc {

std::optional<SessionSlots::Ticket> SessionSlots::arrive(pid_t peer) {
  if (counts_[static_cast<size_t>(Place::Waiting)] >= limits_.waiting || countOf(peer) >= limits_.perProcess) {
    return std::nullopt;
  }
  const Ticket ticket = next_++;
  entries_.emplace(ticket, Entry{peer, Place::Waiting});
  ++perProcess_[peer];
  ++counts_[static_cast<size_t>(Place::Waiting)];
  return ticket;
}

std::optional<SessionSlots::Place> SessionSlots::introduce(Ticket ticket, bool hasCodeIdentity) {
  auto found = entries_.find(ticket);
  if (found == entries_.end()) {
    return std::nullopt;
  }
  if (found->second.place != Place::Waiting) {
    return found->second.place;  // a later Hello keeps the place of the first
  }
  // The application takes its own place first, so video programs keep theirs.
  std::optional<Place> place;
  if (hasCodeIdentity && count(Place::Application) < limits_.applicationPlaces) {
    place = Place::Application;
  } else if (count(Place::General) < limits_.general) {
    place = Place::General;
  }
  if (place) {
    --counts_[static_cast<size_t>(Place::Waiting)];
    ++counts_[static_cast<size_t>(*place)];
    found->second.place = *place;
  }
  return place;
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

size_t SessionSlots::countOf(pid_t peer) const {
  auto found = perProcess_.find(peer);
  return found == perProcess_.end() ? 0 : found->second;
}

}  // namespace standin::ipc
