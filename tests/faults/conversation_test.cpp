// One whole conversation (connect, prepare, execute, fetch, commit, disconnect) with the server's
// replies cut short at every byte: whatever the call that loses its reply, it fails cleanly with a
// connection SQLSTATE, and never ends early in success or with the end of the data.
#include <gmock/gmock.h>

#include <chrono>

#include "faults/conversation.h"

namespace zn8::test {
namespace {

using namespace std::chrono_literals;

TEST(CutReplies, EveryCutOfTheConversationEndsInAConnectionError) {
  ScriptedServer server;
  server.on("FROM staff", {.query = staff(), .parameters = {{"ABOVE", WireType::Integer}}});

  size_t whole = 0;
  {
    Relay relay(server.port());
    const Outcome outcome = converse(throughRelay(server, relay));
    ASSERT_EQ(outcome.stoppedAt, "") << outcome.sqlstate;
    ASSERT_EQ(outcome.rows, rowCount);
    whole = relay.passed();
  }
  ASSERT_GT(whole, 500U) << "the replies span several exchanges";

  for (size_t cut = 0; cut < whole; ++cut) {
    SCOPED_TRACE("replies cut after " + std::to_string(cut) + " of " + std::to_string(whole) +
                 " bytes");
    const auto start = std::chrono::steady_clock::now();
    Relay relay(server.port(), cut);
    const Outcome outcome = converse(throughRelay(server, relay));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "no call waits for what is cut";
    ASSERT_NE(outcome.stoppedAt, "") << "a conversation without all its replies cannot succeed";
    EXPECT_EQ(outcome.rc, SQL_ERROR) << outcome.stoppedAt;
    EXPECT_THAT(outcome.sqlstate, testing::MatchesRegex("08...|40003")) << outcome.stoppedAt;
    EXPECT_FALSE(outcome.endOfData && outcome.rows < rowCount)
        << "the rows end early after " << outcome.rows;
    if (HasFailure()) break;
  }
  EXPECT_TRUE(server.awaitAllClosed());
}

}  // namespace
}  // namespace zn8::test
