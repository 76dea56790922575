// Connections that ride on a set of shared server connections, with the replies cut at every byte
// of the rider's connect and its first statement: whichever call loses its reply fails with a
// connection SQLSTATE, soon, and a row that the rider was told it inserted is stored.
#include <gmock/gmock.h>

#include <chrono>
#include <string>

#include "conn/shared/shared_fixture.h"
#include "faults/conversation.h"
#include "faults/multiconnect/riders.h"

namespace zn8::test {
namespace {

using namespace std::chrono_literals;

const auto* const settings = ::testing::AddGlobalTestEnvironment(new MultiConnectSettings);

std::string firstState(SQLSMALLINT type, SQLHANDLE handle) {
  const auto all = diagnosticsOf(type, handle);
  return all.empty() ? "" : all.front().sqlstate;
}

// How a run of the rider went: the first call that failed, and how.
struct RiderRun {
  std::string failedAt;  // empty: every call succeeded
  SQLRETURN rc = SQL_SUCCESS;
  std::string sqlstate;
  size_t replies = 0;  // bytes of the rider's replies
};

int ridersMade = 0;

// A connection opens the set through the relay with all its replies; then the rider connects with
// `keywords` and inserts a row of its own, with its replies cut after `cut` bytes.
RiderRun ride(const std::string& keywords, size_t cut) {
  RiderRun run;
  const uint16_t port = uint16_t(std::stoi(Derby::shared().port()));
  Relay relay(port);
  const std::string connectionString =
      throughRelay(Derby::shared().connectionString(), port, relay);
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc opener(env);
  EXPECT_EQ(driverConnect(opener, connectionString), SQL_SUCCESS) << opener.message();
  const size_t ahead = relay.passed();
  relay.cutAfter(cut);

  Dbc rider(env);
  const int id = ++ridersMade;
  [&] {
    SQLRETURN rc = driverConnect(rider, connectionString + keywords);
    if (!SQL_SUCCEEDED(rc)) {
      run = {"connect", rc, firstState(SQL_HANDLE_DBC, rider)};
      return;
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, rider, &stmt), SQL_SUCCESS);
    rc = SQLExecDirect(stmt, sqlText(insertRider(id)), SQL_NTS);
    if (SQL_SUCCEEDED(rc)) {
      EXPECT_EQ(storedRiders(id), 1) << "reported done, but not stored";
    } else {
      run = {"insert", rc, firstState(SQL_HANDLE_STMT, stmt)};
    }
    SQLUINTEGER dead = SQL_CD_FALSE;
    SQLGetConnectAttr(rider, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    EXPECT_EQ(dead, run.failedAt.empty() ? SQL_CD_FALSE : SQL_CD_TRUE) << run.failedAt;
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  }();
  run.replies = relay.passed() - ahead;
  return run;
}

TEST(CutReplies, EveryCutOfARidersConnectAndFirstStatementEndsInAConnectionError) {
  createRidersTable();
  for (const auto& rider : riders) {
    SCOPED_TRACE(rider.name);
    const RiderRun whole = ride(rider.keywords, Relay::never);
    ASSERT_EQ(whole.failedAt, "") << whole.sqlstate;
    ASSERT_GT(whole.replies, 0U);
    for (size_t cut = 0; cut < whole.replies; ++cut) {
      SCOPED_TRACE("replies cut after " + std::to_string(cut) + " of " +
                   std::to_string(whole.replies) + " bytes");
      const auto start = std::chrono::steady_clock::now();
      const RiderRun run = ride(rider.keywords, cut);
      EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "no call waits for what is cut";
      ASSERT_NE(run.failedAt, "") << "a call without all its replies cannot succeed";
      EXPECT_EQ(run.rc, SQL_ERROR) << run.failedAt;
      EXPECT_THAT(run.sqlstate, testing::MatchesRegex("08...|40003")) << run.failedAt;
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace zn8::test
