// Who is served and what a reader is lent: the rules without any socket.
#include <gtest/gtest.h>

#include "ipc/publish/ApplicationPlace.h"
#include "ipc/publish/SessionSlots.h"
#include "ipc/publish/StreamEndpoint.h"

namespace {

using standin::ipc::SessionSlots;
using standin::ipc::StreamEndpoint;
using Place = SessionSlots::Place;
// The rules take the current time as an argument, so the tests move it by adding to this point and
// never sleep.
const SessionSlots::Clock::time_point t0{};

TEST(SessionSlots, VideoProgramsFillTheirSlotsAndTheApplicationStillHasAPlace) {
  SessionSlots slots({.general = 3, .applicationPlaces = 1, .waiting = 8, .perProcess = 2});
  for (pid_t viewer = 100; viewer < 103; ++viewer) {
    auto ticket = slots.arrive(viewer);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(slots.introduce(*ticket, false, t0), Place::General);
  }
  // A ticket only means there was room to wait. Whether a slot is free is decided at introduce,
  // once the kind of client is known, and a client refused there still has to leave.
  auto late = slots.arrive(103);
  ASSERT_TRUE(late);
  EXPECT_EQ(slots.introduce(*late, false, t0), std::nullopt) << "a fourth video program past three slots";
  slots.leave(*late);
  auto application = slots.arrive(200);
  ASSERT_TRUE(application);
  EXPECT_EQ(slots.introduce(*application, true, t0), Place::Application);
  // A second application client takes a video program's slot, when one is free.
  auto second = slots.arrive(201);
  ASSERT_TRUE(second);
  // The application's own place is held by 200 and the three general slots by 100 to 102, so there
  // is nothing to fall back on.
  EXPECT_EQ(slots.introduce(*second, true, t0), std::nullopt);
  EXPECT_EQ(slots.count(Place::General), 3u);
  EXPECT_EQ(slots.count(Place::Application), 1u);
}

TEST(SessionSlots, TheApplicationTakesItsOwnPlaceFirst) {
  // With one place of each kind the order matters: had the application taken the general slot, the
  // viewer after it would find none.
  SessionSlots slots({.general = 1, .applicationPlaces = 1, .waiting = 8, .perProcess = 2});
  auto application = slots.arrive(200);
  EXPECT_EQ(slots.introduce(*application, true, t0), Place::Application);
  auto viewer = slots.arrive(100);
  EXPECT_EQ(slots.introduce(*viewer, false, t0), Place::General);
  // Once it leaves, its place is free again; a later Hello changes nothing.
  EXPECT_EQ(slots.introduce(*viewer, true, t0), Place::General);
  slots.leave(*application);
  auto again = slots.arrive(200);
  EXPECT_EQ(slots.introduce(*again, true, t0), Place::Application);
}

TEST(SessionSlots, OneProcessHoldsItsShareAndNoMore) {
  // The waiting room (32) is larger than the ten attempts, so only the share of 4 can turn a
  // connection away. Connections count towards it from arrival, before any introduce.
  SessionSlots slots({.general = 64, .applicationPlaces = 1, .waiting = 32, .perProcess = 4});
  std::vector<SessionSlots::Ticket> held;
  for (int connection = 0; connection < 10; ++connection) {
    if (auto ticket = slots.arrive(300)) {
      held.push_back(*ticket);
    }
  }
  EXPECT_EQ(held.size(), 4u);
  EXPECT_TRUE(slots.arrive(301)) << "another process is not held back by the first's connections";
  slots.leave(held.front());
  slots.leave(held.front());  // twice: ignored
  // Four held less one. Had the second leave counted, this would be 2.
  EXPECT_EQ(slots.countOf(300), 3u);
  EXPECT_TRUE(slots.arrive(300));
  slots.leave(12345);  // never handed out: ignored
}

TEST(SessionSlots, TheWaitingRoomIsBoundedUntilConnectionsSayHelloOrLeave) {
  SessionSlots slots({.general = 64, .applicationPlaces = 1, .waiting = 2, .perProcess = 16});
  auto first = slots.arrive(1);
  auto second = slots.arrive(2);
  EXPECT_FALSE(slots.arrive(3));
  // Being introduced moves the first connection out of the waiting room, which makes room for
  // process 3 below.
  EXPECT_EQ(slots.introduce(*first, false, t0), Place::General);
  EXPECT_TRUE(slots.arrive(3));
  EXPECT_EQ(slots.count(Place::Waiting), 2u);
  slots.leave(*second);
  EXPECT_EQ(slots.count(Place::Waiting), 1u);
}

TEST(SessionSlots, AConnectionThatStreamsNothingGivesItsPlaceBackAfterItsDeadline) {
  SessionSlots slots({.general = 2, .applicationPlaces = 1, .waiting = 8, .perProcess = 16});
  const auto deadline = SessionSlots::kIdleDeadline;
  auto idle = slots.arrive(100);
  auto streaming = slots.arrive(101);
  auto application = slots.arrive(200);
  ASSERT_EQ(slots.introduce(*idle, false, t0), Place::General);
  ASSERT_EQ(slots.introduce(*streaming, false, t0), Place::General);
  ASSERT_EQ(slots.introduce(*application, true, t0), Place::Application);
  EXPECT_EQ(slots.nextDeadline(), t0 + deadline);
  // While it streams, this connection has no deadline. The other two keep theirs, at t0 +
  // deadline.
  ASSERT_TRUE(slots.streamStarting(*streaming));
  auto late = slots.arrive(102);
  EXPECT_EQ(slots.introduce(*late, false, t0), std::nullopt) << "both slots are held within the deadline";
  slots.leave(*late);

  EXPECT_TRUE(slots.expire(t0 + deadline - std::chrono::milliseconds(1)).empty());
  EXPECT_EQ(slots.count(Place::General), 2u);
  // The deadline itself already counts as passed. The result lists connections to close, and it is
  // empty because the two that expired are only moved to Idle, where they stay connected without a
  // place.
  EXPECT_TRUE(slots.expire(t0 + deadline).empty());
  EXPECT_EQ(slots.count(Place::General), 1u) << "the one that streams keeps its slot";
  EXPECT_EQ(slots.count(Place::Application), 0u);
  EXPECT_EQ(slots.count(Place::Idle), 2u);
  auto newcomer = slots.arrive(103);
  EXPECT_EQ(slots.introduce(*newcomer, false, t0 + deadline), Place::General);

  // An idle connection's start takes a place again, when one is free; the
  // application's is kept for it.
  EXPECT_FALSE(slots.streamStarting(*idle));
  EXPECT_TRUE(slots.streamStarting(*application));
  EXPECT_EQ(slots.count(Place::Application), 1u);
  // Its last stop starts the deadline again.
  slots.streamStopped(*streaming, t0 + 2 * deadline);
  // The newcomer was introduced at t0 + deadline and so expires at t0 + 2 * deadline, while the
  // stream that stopped at t0 + 2 * deadline has until t0 + 3 * deadline. The earlier of the two
  // is reported.
  EXPECT_EQ(slots.nextDeadline(), t0 + deadline + deadline);  // the newcomer's first
  // Both have expired by now, which frees the two general slots and lets the idle connection start
  // below.
  slots.expire(t0 + 3 * deadline);
  EXPECT_EQ(slots.count(Place::General), 0u);
  EXPECT_TRUE(slots.streamStarting(*idle));
}

TEST(SessionSlots, IdleConnectionsPastTheirBoundAreClosed) {
  SessionSlots slots({.general = 8, .applicationPlaces = 1, .waiting = 8, .perProcess = 16, .idle = 2});
  std::vector<SessionSlots::Ticket> tickets;
  for (int connection = 0; connection < 3; ++connection) {
    tickets.push_back(*slots.arrive(100));
    ASSERT_EQ(slots.introduce(tickets.back(), false, t0), Place::General);
  }
  // All three expire together but only two fit in Idle. The third is returned for the caller to
  // close, and it holds its general slot until leave is called for it.
  EXPECT_EQ(slots.expire(t0 + SessionSlots::kIdleDeadline), std::vector<SessionSlots::Ticket>{tickets[2]});
  EXPECT_EQ(slots.count(Place::Idle), 2u);
  EXPECT_EQ(slots.count(Place::General), 1u) << "kept until it has gone";
  slots.leave(tickets[2]);
  EXPECT_EQ(slots.count(Place::General), 0u);
}

TEST(SessionSlots, AProcessThatGetsAnExitedOnesPidIsNotChargedForItsConnections) {
  SessionSlots slots({.general = 64, .applicationPlaces = 1, .waiting = 32, .perProcess = 2});
  // Connections the first process (started at tick 1000) left to a child.
  ASSERT_TRUE(slots.arrive({300, 1000}));
  ASSERT_TRUE(slots.arrive({300, 1000}));
  // The share of 2 is used up for this pid and start tick together. The same pid with another tick
  // is counted apart.
  EXPECT_FALSE(slots.arrive({300, 1000}));
  EXPECT_TRUE(slots.arrive({300, 5000})) << "a later process with that pid has its own share";
  EXPECT_EQ(slots.countOf({300, 5000}), 1u);
}

TEST(ApplicationPlace, OnlyTheIdentityTheRequirementNamesTakesIt) {
  struct Case {
    mac::ClientCodeIdentity identity;
    bool takes;
  };
  // The rows change one identifier at a time: the right signing identifier with another team is
  // refused, and so is the right team with another signing identifier.
  for (const Case& item : {Case{{"com.example.app", "TEAM000001"}, true},
                           Case{{"com.example.app", "OTHERTEAM1"}, false},
                           Case{{"com.example.other", "TEAM000001"}, false},
                           Case{{"anything", "ATALL"}, false}, Case{{"", ""}, false},
                           Case{{"com.example.app", ""}, false}}) {
    // The required pair is passed in, so these rows do not depend on how the build is configured.
    // The check after the loop uses the defaults.
    EXPECT_EQ(standin::ipc::mayTakeApplicationPlace(item.identity, "com.example.app", "TEAM000001"), item.takes)
        << item.identity.signingIdentifier << " / " << item.identity.teamIdentifier;
  }
  EXPECT_TRUE(standin::ipc::mayTakeApplicationPlace({KESTRO_APP_BUNDLE_ID, KESTRO_TEAM_ID}))
      << "by default: the build's application";
}

TEST(LendCaps, AReaderThatHoldsFramesOnlyCostsItself) {
  struct Case {
    size_t byReader;
    size_t together;
    bool lent;
  };
  const size_t cap = StreamEndpoint::kMaxLentToAllReaders;
  // Both counts are taken before the new loan: a reader holding 15 gets its sixteenth, one holding
  // 16 gets no more. The common cap binds only readers at or above the fair share, so a reader one
  // below it is still lent a frame at cap + 40, and the total may pass the cap.
  for (const Case& c : {Case{0, 0, true}, Case{15, 15, true}, Case{16, 16, false},  // its own cap
                        Case{0, cap, true}, Case{StreamEndpoint::kFairShare - 1, cap + 40, true},
                        Case{StreamEndpoint::kFairShare, cap, false}, Case{10, cap - 1, true}}) {
    EXPECT_EQ(StreamEndpoint::mayLend(c.byReader, c.together), c.lent)
        << "holding " << c.byReader << " of " << c.together;
  }
}

}  // namespace
