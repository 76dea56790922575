// Connections that ride on a set of shared server connections, with the replies cut at every byte
// of the rider's connect and its first statement: whichever call loses its reply fails with a
// connection SQLSTATE, soon, and a row that the rider was told it inserted is stored.
#include <gmock/gmock.h>

#include <chrono>
#include <string>

#include "conn/shared/shared_fixture.h"
#include "faults/conversation.h"

namespace zn8::test {
namespace {

using namespace std::chrono_literals;

const auto* const settings = ::testing::AddGlobalTestEnvironment(new MultiConnectSettings);

std::string firstState(SQLSMALLINT type, SQLHANDLE handle) {
  const auto all = diagnosticsOf(type, handle);
  return all.empty() ? "" : all.front().sqlstate;
}

// The rows of `id` in the riders' table, counted by a connection of an environment of its own, on
// a set that no cut touches; -1 when the count fails.
int storedRows(int id) {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc reader(env);
  if (driverConnect(reader, Derby::shared().connectionString()) != SQL_SUCCESS) return -1;
  Stmt stmt(reader);
  const std::string count = "SELECT COUNT(*) FROM cutride.riders WHERE id = " + std::to_string(id);
  SQLINTEGER rows = -1;
  if (SQLExecDirect(stmt, sqlText(count), SQL_NTS) != SQL_SUCCESS ||
      SQLFetch(stmt) != SQL_SUCCESS ||
      SQLGetData(stmt, 1, SQL_C_SLONG, &rows, 0, nullptr) != SQL_SUCCESS) {
    return -1;
  }
  return rows;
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
    const std::string insert = "INSERT INTO cutride.riders VALUES (" + std::to_string(id) + ")";
    rc = SQLExecDirect(stmt, sqlText(insert), SQL_NTS);
    if (SQL_SUCCEEDED(rc)) {
      EXPECT_EQ(storedRows(id), 1) << "reported done, but not stored";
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
  {
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc setup(env);
    ASSERT_EQ(driverConnect(setup, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt create(setup);
    ASSERT_EQ(SQLExecDirect(create, sqlText("CREATE TABLE cutride.riders (id INTEGER)"), SQL_NTS),
              SQL_SUCCESS)
        << create.message();
  }
  const struct {
    const char* name;
    std::string keywords;
  } riders[] = {
      {"a rider with the opener's settings, on the set", ""},
      {"a rider whose schema differs, on a connection of its own", "CurrentSchema=CUTRIDE;"},
  };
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
