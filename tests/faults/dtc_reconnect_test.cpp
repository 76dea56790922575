// An XA connection whose server went away is connected again when it enlists in a coordinator's
// transaction, and its work then waits for the coordinator, as the server's own view shows.
#include <gmock/gmock.h>
#include <zn8xa.h>

#include "support/killable_derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

using ::testing::ElementsAre;

// A coordinator that records what the driver asks of it, and takes every connection in.
struct Coordinator {
  zn8DtcTransaction transaction{enlist, leave};
  std::vector<std::string> calls;

  static int enlist(zn8DtcTransaction* transaction, SQLHDBC) {
    reinterpret_cast<Coordinator*>(transaction)->calls.push_back("enlist");
    return 0;
  }
  static int leave(zn8DtcTransaction* transaction, SQLHDBC) {
    reinterpret_cast<Coordinator*>(transaction)->calls.push_back("leave");
    return 0;
  }
};

std::string rowsOf(SQLHDBC dbc, const std::string& query) {
  Stmt stmt(dbc);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText(query), SQL_NTS), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  char value[32] = {};
  SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, nullptr);
  return value;
}

TEST(DeferredConnect, ALostConnectionIsConnectedAgainForItsEnlistment) {
  KillableDerby server;
  Env env;
  Dbc dbc(env);
  SQLSetConnectAttr(dbc, SQL_ATTR_CONNECT_WITH_XA, SQLPOINTER(1), 0);
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  {
    Stmt stmt(dbc);
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("CREATE TABLE enlisted (id INTEGER)"), SQL_NTS),
              SQL_SUCCESS)
        << stmt.message();
  }
  server.kill();
  {
    Stmt stmt(dbc);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("VALUES 1"), SQL_NTS), SQL_ERROR);
  }
  server.start();

  Coordinator coordinator;
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_ENLIST_IN_DTC, &coordinator.transaction, 0),
            SQL_SUCCESS)
      << dbc.message();
  EXPECT_THAT(coordinator.calls, ElementsAre("enlist"));
  {
    Stmt stmt(dbc);
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("INSERT INTO enlisted VALUES (1)"), SQL_NTS), SQL_SUCCESS)
        << stmt.message();
  }
  // The row waits, uncommitted, for the coordinator.
  Dbc watcher(env);
  ASSERT_EQ(driverConnect(watcher, server.connectionString()), SQL_SUCCESS) << watcher.message();
  EXPECT_EQ(rowsOf(watcher, "SELECT COUNT(*) FROM enlisted WITH UR"), "1");
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_ERROR);

  // Out of the transaction the connection has its autocommit back, and its own unit of work.
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_ENLIST_IN_DTC, nullptr, 0), SQL_SUCCESS)
      << dbc.message();
  EXPECT_THAT(coordinator.calls, ElementsAre("enlist", "leave"));
  SQLULEN autocommit = 0;
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(autocommit, SQL_AUTOCOMMIT_ON);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(rowsOf(watcher, "SELECT COUNT(*) FROM enlisted"), "0");
}

// With its server still away, the enlistment fails with the connect's error and enlists nothing.
TEST(DeferredConnect, AConnectionThatCannotBeMadeAgainIsNotEnlisted) {
  KillableDerby server;
  Env env;
  Dbc dbc(env);
  SQLSetConnectAttr(dbc, SQL_ATTR_CONNECT_WITH_XA, SQLPOINTER(1), 0);
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  server.kill();
  {
    Stmt stmt(dbc);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("VALUES 1"), SQL_NTS), SQL_ERROR);
  }
  Coordinator coordinator;
  EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_ENLIST_IN_DTC, &coordinator.transaction, 0), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "08001") << dbc.message();
  EXPECT_TRUE(coordinator.calls.empty());

  server.start();
  EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_ENLIST_IN_DTC, &coordinator.transaction, 0),
            SQL_SUCCESS)
      << dbc.message();
  EXPECT_THAT(coordinator.calls, ElementsAre("enlist"));
}

}  // namespace
}  // namespace zn8::test
