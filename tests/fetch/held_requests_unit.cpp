// A fetch of a row in hand and what the connection holds back: the requests held for the next
// exchange and the replies waited for, which a fetch that steps to its row would pass by.
#include <gmock/gmock.h>

#include <memory>

#include "api/handle_table.h"
#include "csm/csm.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

constexpr int fleetRows = 30;

class HeldRequests : public testing::Test {
 protected:
  void SetUp() override {
    ResultSet fleet{.columns = {{"ID", WireType::Integer}}};
    for (int64_t id = 1; id <= fleetRows; ++id) fleet.rows.push_back({id});
    server.on("FROM fleet", {.query = fleet});
    server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + "AUTOCOMMIT=0;")))
        << dbc.message();
    readerHandle = std::make_unique<Stmt>(dbc);
    otherHandle = std::make_unique<Stmt>(dbc);
    reader = *readerHandle;
    other = *otherHandle;
    ASSERT_EQ(SQLExecDirect(reader, sqlText("SELECT id FROM fleet"), SQL_NTS), SQL_SUCCESS)
        << readerHandle->message();
    ASSERT_EQ(SQLBindCol(reader, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_SUCCESS);
  }

  cliDbc& block() { return *findConnection(valueOf(dbc)); }
  const cliReplyQueue& queue() { return block().replyQueue; }

  // Two fetches of the reader, one by SQLFetch and one by SQLFetchScroll, the second of either
  // kind on the fast lane: whether each stepped to its row. A step leaves the cursor's count of
  // state changes as it stood; the general path moves it on.
  std::vector<bool> fetchTwice(bool scrolls) {
    std::vector<bool> stepped;
    for (int time = 0; time < 2; ++time) {
      const CCB& ccb = *CLI_dstLookupStmt(block(), valueOf(reader))->pCCB;
      const uint32_t changes = ccb.iStateChanges;
      EXPECT_EQ(scrolls ? SQLFetchScroll(reader, SQL_FETCH_NEXT, 0) : SQLFetch(reader), SQL_SUCCESS)
          << readerHandle->message();
      EXPECT_EQ(id, ++expected);
      stepped.push_back(ccb.iStateChanges == changes);
    }
    return stepped;
  }
  // The same of both kinds.
  std::vector<bool> fetchBothWays() {
    std::vector<bool> stepped = fetchTwice(false);
    for (const bool scrolled : fetchTwice(true)) stepped.push_back(scrolled);
    return stepped;
  }

  ScriptedServer server;
  Env env;
  Dbc dbc{env};
  std::unique_ptr<Stmt> readerHandle, otherHandle;  // made once connected
  SQLHSTMT reader = nullptr, other = nullptr;
  SQLINTEGER id = 0;
  SQLINTEGER expected = 0;
};

using testing::ElementsAre;

// A close held for the next exchange is a reply waited for: no fetch steps past it, by SQLFetch or
// SQLFetchScroll, on either lane, until the request that it rides with has gone.
TEST_F(HeldRequests, NoFetchStepsWhileACloseWaitsForTheNextExchange) {
  // The first fetch reads the block; the others step, on the general lane and on the fast one.
  EXPECT_THAT(fetchBothWays(), ElementsAre(false, true, true, true));
  ASSERT_EQ(SQLExecDirect(other, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(other), SQL_SUCCESS);
  ASSERT_EQ(SQLFreeStmt(other, SQL_CLOSE), SQL_SUCCESS);
  ASSERT_TRUE(queue().isWaiting()) << "the close was not held";
  EXPECT_TRUE(queue().holdsAny());
  EXPECT_THAT(fetchBothWays(), ElementsAre(false, false, false, false));
  EXPECT_TRUE(queue().isWaiting());
  // The open takes the held close with it.
  ASSERT_EQ(SQLExecDirect(other, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS);
  EXPECT_FALSE(queue().holdsAny());
  EXPECT_THAT(fetchBothWays(), ElementsAre(true, true, true, true));
}

// Whether the queue holds anything follows each change of its replies and its reasons.
TEST(ReplyQueue, SaysWhetherItHoldsAnythingAfterEveryChange) {
  cliReplyQueue queue;
  const auto holds = [&] {
    EXPECT_EQ(queue.holdsAny(), queue.isWaiting() || queue.chainReasons().any());
    return queue.holdsAny();
  };
  EXPECT_FALSE(holds());
  queue.append(nullptr, cliReplyKind::Open);
  queue.append(nullptr, cliReplyKind::Fetch);
  EXPECT_TRUE(holds());
  queue.advance();
  EXPECT_TRUE(holds());
  queue.erase(1);
  EXPECT_FALSE(holds());
  queue.holdFor(ChainReason::ImplicitClose);
  queue.holdFor(ChainReason::FreeLocators);
  EXPECT_TRUE(holds());
  queue.release(ChainReason::ImplicitClose);
  EXPECT_TRUE(holds());
  queue.release(ChainReason::FreeLocators);
  EXPECT_FALSE(holds());
  queue.append(nullptr, cliReplyKind::Close);
  queue.truncate(2);
  EXPECT_TRUE(holds());
  queue.truncate(1);
  EXPECT_FALSE(holds());
  queue.holdFor({ChainReason::Application, ChainReason::Compound});
  queue.releaseAll();
  EXPECT_FALSE(holds());
  queue.append(nullptr, cliReplyKind::Close);
  queue.holdFor(ChainReason::SessionSettings);
  queue.reset();
  EXPECT_FALSE(holds());
  EXPECT_EQ(queue.nextReply(), 0u);
}

}  // namespace
}  // namespace zn8::test
