/*
 * Tests the HTTP session list: how session identifiers are made, the start and end callbacks and
 * their order, lookup by identifier and remote address, idle purging, and the cleaner thread that
 * purges in the background. The fixture turns each start and end callback into a line in events,
 * so each test compares the exact sequence of what happened. The cleaner test then checks how the
 * thread changes priority and how quickly it stops.
 */
#include "http/TLmHTTPSessionList.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "ChildProcess.h"
#include "http/HttpConstants.h"
#include "http/SessionIdentifier.h"
#include "http/TLmHTTPSessionCleanerThread.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;

class SessionListTest : public testing::Test {
protected:
    SessionListTest()
    {
        // The idle test puts one session 2 s past 20 minutes and one at 19 minutes, so this value,
        // read as milliseconds (20 × 60 × 1000 = 1,200,000), falls between them.
        list.SessionTimeout = 1200000;
        list.OnSessionStart = [this](TLmHTTPSession& s) {
            // The suffix shows whether the session is already in the list when the start callback
            // runs, since Count() is still 0 then.
            events.push_back("start " + s.SessionID + (list.Count() == 0 ? " (not listed yet)" : ""));
        };
        list.OnSessionEnd = [this](TLmHTTPSession& s) { events.push_back("end " + s.SessionID); };
    }

    std::vector<std::string> events;  // outlives the list, which ends its sessions as it goes
    TLmHTTPDefaultSessionList list;
};

TEST(SessionIdentifier, FifteenCharactersOfTheAlphabetNeverRepeated)
{
    std::set<std::string> seen;
    std::set<char> characters;
    // 2000 identifiers of 15 characters each give 30,000 characters, enough for all 62 expected
    // ones to turn up at least once.
    for (int i = 0; i < 2000; ++i) {
        const std::string id = NewSessionIdentifier();
        ASSERT_EQ(id.size(), 15u);
        for (const char c : id) {
            ASSERT_NE(kSessionIdAlphabet.find(c), std::string_view::npos) << id;
            characters.insert(c);
        }
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000u);
    EXPECT_EQ(characters.size(), 62u) << "every character turns up";
}

TEST_F(SessionListTest, NewSessionsStartBeforeTheyAreListed)
{
    const auto session = list.NewUniqueSession("10.0.0.1");
    EXPECT_EQ(events, std::vector<std::string>{"start " + session->SessionID + " (not listed yet)"});
    EXPECT_EQ(session->RemoteAddress, "10.0.0.1");
    EXPECT_EQ(session->Owner(), &list);
    EXPECT_EQ(list.Count(), 1u);
}

TEST_F(SessionListTest, FoundByIdentifierInAnyCaseAndFromTheSameAddressOnly)
{
    const auto a = list.NewSession("10.0.0.1", "AbCdEfGhIjKlMnO");
    // The same identifier under another address makes a second, separate session.
    const auto b = list.NewSession("10.0.0.2", "AbCdEfGhIjKlMnO");
    // Matching the identifier ignores case, but the address must match exactly.
    EXPECT_EQ(list.FindSession("abcdefghijklmno", "10.0.0.1"), a);
    EXPECT_EQ(list.FindSession("ABCDEFGHIJKLMNO", "10.0.0.2"), b);
    EXPECT_EQ(list.FindSession("AbCdEfGhIjKlMnO", "10.0.0.3"), nullptr);
    // An empty address matches any address, and the first session in list order wins.
    EXPECT_EQ(list.FindSession("AbCdEfGhIjKlMnO", ""), a) << "any address: the first in list order";
    EXPECT_EQ(list.FindSession("other", ""), nullptr);
}

TEST_F(SessionListTest, IdleSessionsEndOnceAndFindingOneCountsAsAccess)
{
    const auto old = list.NewSession("a", "old");
    const auto recent = list.NewSession("a", "recent");
    const auto now = TLmHTTPSession::Clock::now();
    // This is 2 s beyond the timeout, while recent stays 1 minute inside it.
    old->LastAccess = now - 20min - 2s;
    recent->LastAccess = now - 19min;
    events.clear();

    list.PurgeSessions(false);
    EXPECT_EQ(events, std::vector<std::string>{"end old"});
    EXPECT_EQ(list.FindSession("old", "a"), nullptr);
    EXPECT_EQ(old->Owner(), nullptr);

    ASSERT_EQ(list.FindSession("recent", "a"), recent);
    // Finding a session refreshes its LastAccess, so the second purge keeps it.
    EXPECT_GT(recent->LastAccess, now) << "the idle time restarts";
    list.PurgeSessions(false);
    EXPECT_EQ(list.Count(), 1u);
}

TEST_F(SessionListTest, EverySessionEndsExactlyOnceWhicheverWayItEnds)
{
    const auto closed = list.NewSession("a", "closed");
    list.NewSession("a", "s2");
    list.NewSession("a", "s3");
    events.clear();

    list.EndSession(closed);
    // Ending an already ended session adds no second end event.
    list.EndSession(closed);
    EXPECT_EQ(list.FindSession("closed", ""), nullptr);
    list.ClearSessions();
    // ClearSessions ends the remaining sessions newest first: s3 before s2.
    EXPECT_EQ(events, (std::vector<std::string>{"end closed", "end s3", "end s2"}));
    EXPECT_EQ(list.Count(), 0u);
    // The handle the test still holds keeps the ended session readable after the list has let it
    // go.
    EXPECT_EQ(closed->SessionID, "closed") << "a request's hold keeps the ended session valid";
}

TEST_F(SessionListTest, TheCleanerEndsIdleSessionsAndTheRestWhenStopped)
{
    // A timeout of 100 makes idle, set 1 s back, due at the cleaner's first purge.
    list.SessionTimeout = 100;
    const auto idle = list.NewSession("a", "idle");
    const auto busy = list.NewSession("a", "busy");
    idle->LastAccess -= 1s;
    busy->LastAccess += 1h;  // cannot be idle while the test runs
    auto cleaner = MakeThread<TLmHTTPSessionCleanerThread>(list);
    cleaner->StartThread();
    // WaitUntil polls until idle is gone, because the purge runs on the cleaner's thread.
    ASSERT_TRUE(test::WaitUntil([&] { return list.Count() == 1; }));
    EXPECT_EQ(list.FindSession("busy", "a"), busy);
    EXPECT_EQ(cleaner->Priority(), TLmThreadPriority::Batch) << "the purge yields to requests";

    const auto stopAt = std::chrono::steady_clock::now();
    // Stop switches the thread back to Normal priority before the final purge.
    cleaner->Stop();
    EXPECT_EQ(cleaner->Priority(), TLmThreadPriority::Normal) << "the final purge does not wait behind requests";
    cleaner->TerminateAndWaitFor();
    // Finishing in under 900 ms shows Stop wakes the cleaner from its wait instead of letting the
    // wait run out.
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 900ms) << "the stop cuts the wait short";
    EXPECT_EQ(list.Count(), 0u);
    // The final purge on stop ends the sessions that were still live, busy among them.
    EXPECT_EQ(events.back(), "end busy");
}

}  // namespace
}  // namespace lumarind
