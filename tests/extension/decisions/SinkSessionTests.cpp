// The sink stream's session rules, without threads or platform.
#include <gtest/gtest.h>

#include <cstdint>

#include "decisions/ZovaVavoRiveSinkSession.h"

namespace kestro {
namespace {

using Change = ZovaVavoRiveSinkSession::Change;
using Next = ZovaVavoRiveSinkSession::Next;

// The session number moves at Begin and again at End, here from 0 to 1 to 2. Clients that come or
// go in between change only the count, and a stop too many does not take the count below 0.
TEST(ExtensionSinkSession, OnlyTheFirstAuthorizedStartBeginsAndOnlyTheLastStopEnds) {
  ZovaVavoRiveSinkSession session;
  EXPECT_EQ(session.stop(), Change::None);  // a stop before any start
  EXPECT_EQ(session.streamingClientCount(), 0);

  EXPECT_EQ(session.start(true), Change::Begin);
  EXPECT_EQ(session.sessionID(), 1u);
  EXPECT_EQ(session.start(true), Change::None);
  EXPECT_EQ(session.streamingClientCount(), 2);
  EXPECT_EQ(session.stop(), Change::None);
  EXPECT_EQ(session.sessionID(), 1u);
  EXPECT_EQ(session.stop(), Change::End);
  // Moving on at the end as well makes a request left over from the finished session recognisable
  // before another session starts.
  EXPECT_EQ(session.sessionID(), 2u);
  EXPECT_EQ(session.stop(), Change::None);
  EXPECT_EQ(session.streamingClientCount(), 0);
}

TEST(ExtensionSinkSession, StartWithoutClientCountsButBeginsNothingUntilAllStopped) {
  ZovaVavoRiveSinkSession session;
  // The client is counted although it is not authorized, so the authorized start that follows is
  // not the first one and begins nothing.
  EXPECT_EQ(session.start(false), Change::None);
  EXPECT_EQ(session.start(true), Change::None);  // authorized later: still no session
  EXPECT_EQ(session.streamingClientCount(), 2);
  EXPECT_EQ(session.stop(), Change::None);
  // The last stop reports End even though no start reported Begin, so whoever handles End must
  // cope with a session that never began.
  EXPECT_EQ(session.stop(), Change::End);
  EXPECT_EQ(session.start(true), Change::Begin);
}

TEST(ExtensionSinkSession, SessionNumberWrapsAtBothEnds) {
  // The constructor takes the number to count on from. One past UINT64_MAX is 0, an ordinary
  // session number and not a mark for "none".
  ZovaVavoRiveSinkSession atStart(UINT64_MAX);
  EXPECT_EQ(atStart.start(true), Change::Begin);
  EXPECT_EQ(atStart.sessionID(), 0u);

  ZovaVavoRiveSinkSession atStop(UINT64_MAX - 1);
  atStop.start(true);
  const uint64_t running = atStop.sessionID();
  EXPECT_EQ(running, UINT64_MAX);
  EXPECT_EQ(atStop.stop(), Change::End);
  EXPECT_EQ(atStop.sessionID(), 0u);
  // The loop of the wrapped session is stale now.
  EXPECT_EQ(atStop.complete(running, true).next, Next::End);
}

TEST(ExtensionSinkSession, Completions) {
  // The first two flags set up the completion, the others are what it must answer. `announce`
  // follows the buffer alone, while `forward` also needs the current session.
  struct Case {
    const char* what;
    bool stale, hasBuffer;
    bool forward, announce;
    Next next;
  };
  // With or without an error: the consume schedule decides how long to wait.
  const Case cases[] = {
      {"buffer", false, true, true, true, Next::Continue},
      {"nothing or an error", false, false, false, false, Next::Continue},
      {"stale buffer", true, true, false, true, Next::End},
      {"stale nothing", true, false, false, false, Next::End},
  };
  for (const Case& c : cases) {
    ZovaVavoRiveSinkSession session;
    session.start(true);
    const uint64_t loop = session.sessionID();
    // Stopping and starting again moves the number from 1 to 3. A client is streaming once more,
    // so only the number shows that the loop is out of date.
    if (c.stale) {
      session.stop();
      session.start(true);
    }
    const auto completion = session.complete(loop, c.hasBuffer);
    EXPECT_EQ(completion.forward, c.forward) << c.what;
    EXPECT_EQ(completion.announce, c.announce) << c.what;
    EXPECT_EQ(completion.next, c.next) << c.what;
  }
}

TEST(ExtensionSinkSession, CompletionWithNoStreamingClientForwardsNothing) {
  ZovaVavoRiveSinkSession session;  // session 0, nobody streaming
  // The number matches, as a fresh session also stands at 0. It is the missing client that ends
  // the loop and holds the buffer back.
  const auto withBuffer = session.complete(0, true);
  EXPECT_FALSE(withBuffer.forward);
  EXPECT_TRUE(withBuffer.announce);
  EXPECT_EQ(withBuffer.next, Next::End);
  EXPECT_EQ(session.complete(0, false).next, Next::End);
}

TEST(ExtensionSinkSession, PausedRequestResumesOnlyInItsSessionWithAClient) {
  ZovaVavoRiveSinkSession session;
  session.start(true);
  const uint64_t loop = session.sessionID();
  EXPECT_TRUE(session.resumes(loop));
  session.start(true);
  session.stop();
  EXPECT_TRUE(session.resumes(loop));  // another client still streams
  session.stop();
  EXPECT_FALSE(session.resumes(loop));
  // A client streams again, but in session 3, while the paused loop belongs to session 1. Resuming
  // it would put a second loop beside the new session's own.
  session.start(true);
  EXPECT_FALSE(session.resumes(loop));  // a new session began meanwhile
}

}  // namespace
}  // namespace kestro
