// Who is served and what a reader is lent: the rules without any socket.
#include <gtest/gtest.h>

#include "ipc/publish/SessionSlots.h"
#include "ipc/publish/StreamEndpoint.h"

namespace {

using standin::ipc::SessionSlots;
using standin::ipc::StreamEndpoint;
using Place = SessionSlots::Place;

// Calls two sets of rules directly: SessionSlots, which admits connections and gives them places,
// and StreamEndpoint::mayLend, which decides whether a reader gets another frame. The slot tests
// follow a ticket: arrive() hands one out or refuses, introduce() turns it into a place, and
// leave() gives back what it held. Each slot test sets its own limits, so that the counts it
// expects follow from the numbers at its top.
TEST(SessionSlots, VideoProgramsFillTheirSlotsAndTheApplicationStillHasAPlace) {
  SessionSlots slots({.general = 3, .applicationPlaces = 1, .waiting = 8, .perProcess = 2});
  for (pid_t viewer = 100; viewer < 103; ++viewer) {
    auto ticket = slots.arrive(viewer);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(slots.introduce(*ticket, false), Place::General);
  }
  auto late = slots.arrive(103);
  ASSERT_TRUE(late);
  EXPECT_EQ(slots.introduce(*late, false), std::nullopt) << "a fourth video program past three slots";
  slots.leave(*late);
  auto application = slots.arrive(200);
  ASSERT_TRUE(application);
  EXPECT_EQ(slots.introduce(*application, true), Place::Application);
  // A second identified client takes a video program's slot, when one is free.
  auto second = slots.arrive(201);
  ASSERT_TRUE(second);
  // Process 200 has the one application place and viewers 100 to 102 the three general slots, so
  // nothing is left for 201.
  EXPECT_EQ(slots.introduce(*second, true), std::nullopt);
  EXPECT_EQ(slots.count(Place::General), 3u);
  EXPECT_EQ(slots.count(Place::Application), 1u);
}

TEST(SessionSlots, TheApplicationTakesItsOwnPlaceFirst) {
  SessionSlots slots({.general = 1, .applicationPlaces = 1, .waiting = 8, .perProcess = 2});
  auto application = slots.arrive(200);
  EXPECT_EQ(slots.introduce(*application, true), Place::Application);
  auto viewer = slots.arrive(100);
  EXPECT_EQ(slots.introduce(*viewer, false), Place::General);
  // Once it leaves, its place is free again; a later Hello changes nothing.
  EXPECT_EQ(slots.introduce(*viewer, true), Place::General);
  slots.leave(*application);
  auto again = slots.arrive(200);
  EXPECT_EQ(slots.introduce(*again, true), Place::Application);
}

TEST(SessionSlots, OneProcessHoldsItsShareAndNoMore) {
  SessionSlots slots({.general = 64, .applicationPlaces = 1, .waiting = 32, .perProcess = 4});
  std::vector<SessionSlots::Ticket> held;
  for (int connection = 0; connection < 10; ++connection) {
    if (auto ticket = slots.arrive(300)) {
      held.push_back(*ticket);
    }
  }
  // The waiting room has 32 places, so the six refusals can only come from the share of 4.
  EXPECT_EQ(held.size(), 4u);
  EXPECT_TRUE(slots.arrive(301)) << "another process is not held back by the first's connections";
  slots.leave(held.front());
  slots.leave(held.front());  // twice: ignored
  // Four held, less one. Had the second leave() counted too, this would be 2.
  EXPECT_EQ(slots.countOf(300), 3u);
  EXPECT_TRUE(slots.arrive(300));
  slots.leave(12345);  // never handed out: ignored
}

TEST(SessionSlots, TheWaitingRoomIsBoundedUntilConnectionsSayHelloOrLeave) {
  SessionSlots slots({.general = 64, .applicationPlaces = 1, .waiting = 2, .perProcess = 16});
  auto first = slots.arrive(1);
  auto second = slots.arrive(2);
  // Processes 1 and 2 fill both waiting places. Process 3 holds nothing yet, so its own share
  // cannot be the reason for the refusal.
  EXPECT_FALSE(slots.arrive(3));
  EXPECT_EQ(slots.introduce(*first, false), Place::General);
  EXPECT_TRUE(slots.arrive(3));
  // The introduction left one waiting, and process 3 made it two again.
  EXPECT_EQ(slots.count(Place::Waiting), 2u);
  slots.leave(*second);
  EXPECT_EQ(slots.count(Place::Waiting), 1u);
}

TEST(LendCaps, AReaderThatHoldsFramesOnlyCostsItself) {
  struct Case {
    size_t byReader;
    size_t together;
    bool lent;
  };
  const size_t cap = StreamEndpoint::kMaxLentToAllReaders;
  // A reader that holds 15 may get a 16th frame but not a 17th. Once all readers together reach
  // the shared cap, the fair share decides instead: one frame below it still gets a loan, even at
  // 40 past the cap, while a reader at its fair share gets none.
  for (const Case& c : {Case{0, 0, true}, Case{15, 15, true}, Case{16, 16, false},  // its own cap
                        Case{0, cap, true}, Case{StreamEndpoint::kFairShare - 1, cap + 40, true},
                        Case{StreamEndpoint::kFairShare, cap, false}, Case{10, cap - 1, true}}) {
    EXPECT_EQ(StreamEndpoint::mayLend(c.byReader, c.together), c.lent)
        << "holding " << c.byReader << " of " << c.together;
  }
}

}  // namespace
