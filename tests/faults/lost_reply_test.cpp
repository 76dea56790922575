// A reply lost on its way back from Derby after the server did the work: the connection moves to
// its alternate, the same database reached directly, as a member of a cluster that shares the data
// would be. No work is done twice there, no call reports success or a rollback for work that the
// table shows done, and the connection goes on there.
#include <gmock/gmock.h>

#include <string>
#include <string_view>
#include <vector>

#include "faults/conversation.h"
#include "support/derby.h"
#include "support/lossy_relay.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

using testing::HasSubstr;
using testing::Not;

enum class Work { Insert, PreparedInsert, Update, Array, Commit, Query };

constexpr int arrayRows = 3;
// The loss comes before the call: the server has closed the connection before the request goes.
constexpr int beforeTheCall = 0;

struct Case {
  const char* name;
  Work work;
  bool autocommit;
  int lostRequest;       // the request of the call whose reply is lost, from 1; or beforeTheCall
  const char* sqlstate;  // of the call; empty: it runs again on the alternate and succeeds
  int rows;              // that the table holds after the call, each with N = 1
};

class LostReply : public testing::Test {
 protected:
  void SetUp() override {
    if (Derby::shared().host() != "127.0.0.1") GTEST_SKIP() << "the relay reaches loopback only";
  }

  static std::string direct() { return Derby::shared().connectionString(); }
  std::string throughRelay() const {
    const std::string port = Derby::shared().port();
    return onPort(direct(), uint16_t(std::stoi(port)), relay.port()) +
           "AltHostName=127.0.0.1;AltPort=" + port + ";";
  }
  static int readBack(const std::string& query) { return countOn(direct(), query); }

  LossyRelay relay{uint16_t(std::stoi(Derby::shared().port()))};
};

std::string allOf(SQLSMALLINT type, SQLHANDLE handle) {
  std::string text;
  for (const Diagnostic& record : diagnosticsOf(type, handle))
    text += record.sqlstate + " " + record.message + "\n";
  return text;
}

// Runs the case's call on `stmt`, arming the relay just before the request whose reply it loses.
SQLRETURN runWork(const Case& c, LossyRelay& relay, SQLHDBC dbc, SQLHSTMT stmt,
                  const std::string& table) {
  const auto arm = [&] {
    if (c.lostRequest == beforeTheCall) {
      relay.closeConnections();
    } else {
      relay.loseReply(c.lostRequest);
    }
  };
  const std::string insert = "INSERT INTO " + table + " VALUES (?, 1)";
  SQLINTEGER ids[arrayRows] = {1, 2, 3};
  switch (c.work) {
    case Work::Insert:
      arm();
      return SQLExecDirect(stmt, sqlText("INSERT INTO " + table + " VALUES (1, 1)"), SQL_NTS);
    case Work::Update:
      arm();
      return SQLExecDirect(stmt, sqlText("UPDATE " + table + " SET N = N + 1"), SQL_NTS);
    case Work::Query:
      arm();
      return SQLExecDirect(stmt, sqlText("SELECT COUNT(*) FROM " + table), SQL_NTS);
    case Work::PreparedInsert:
    case Work::Array:
      EXPECT_EQ(SQLPrepare(stmt, sqlText(insert), SQL_NTS), SQL_SUCCESS);
      if (c.work == Work::Array) {
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(arrayRows), 0);
      }
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr);
      arm();
      return SQLExecute(stmt);
    case Work::Commit:
      for (const char* values : {"(1, 1)", "(2, 1)"}) {
        EXPECT_EQ(
            SQLExecDirect(stmt, sqlText("INSERT INTO " + table + " VALUES " + values), SQL_NTS),
            SQL_SUCCESS);
      }
      arm();
      return SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  }
  return SQL_ERROR;
}

TEST_F(LostReply, WorkThatMayHaveBeenCommittedIsNeverDoneTwice) {
  const Case cases[] = {
      // Each has gone out with its commit, and the server did it.
      {"direct insert", Work::Insert, true, 1, "40003", 1},
      {"prepared insert", Work::PreparedInsert, true, 1, "40003", 1},
      {"update of a counter", Work::Update, true, 1, "40003", 1},
      {"array, its commit's reply", Work::Array, true, 2, "40003", arrayRows},
      {"commit", Work::Commit, false, 1, "08007", 2},
      // The lost connection took the work back with it, or it never reached the server.
      {"array, its rows' reply", Work::Array, true, 1, "", arrayRows},
      {"query", Work::Query, true, 1, "", 0},
      {"insert, autocommit off", Work::Insert, false, 1, "", 1},
      {"insert, server gone before", Work::Insert, true, beforeTheCall, "", 1},
      {"commit, server gone before", Work::Commit, false, beforeTheCall, "08506", 0},
  };
  int round = 0;
  for (const bool warned : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (warned ? ", with the failover warning" : ""));
      const std::string table = "LOST" + std::to_string(++round);
      {
        Env env;
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
        Dbc setup(env);
        ASSERT_EQ(driverConnect(setup, direct()), SQL_SUCCESS) << setup.message();
        Stmt stmt(setup);
        ASSERT_EQ(SQLExecDirect(stmt, sqlText("CREATE TABLE " + table + " (ID INTEGER, N INTEGER)"),
                                SQL_NTS),
                  SQL_SUCCESS)
            << stmt.message();
        if (c.work == Work::Update) {
          ASSERT_EQ(
              SQLExecDirect(stmt, sqlText("INSERT INTO " + table + " VALUES (1, 0)"), SQL_NTS),
              SQL_SUCCESS);
        }
      }

      Env env;
      SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
      Dbc dbc(env);
      SQLSetConnectAttr(dbc, SQL_ATTR_REPORT_SEAMLESSFAILOVER_WARNING,
                        SQLPOINTER(uintptr_t(warned)), 0);
      ASSERT_EQ(driverConnect(dbc, throughRelay() + (c.autocommit ? "" : "AUTOCOMMIT=0;")),
                SQL_SUCCESS)
          << dbc.message();
      Stmt stmt(dbc);
      const int lostBefore = relay.repliesLost();
      const SQLRETURN rc = runWork(c, relay, dbc, stmt, table);
      const bool onConnection = c.work == Work::Commit;
      const std::string said =
          onConnection ? allOf(SQL_HANDLE_DBC, dbc) : allOf(SQL_HANDLE_STMT, stmt);
      EXPECT_EQ(relay.repliesLost() - lostBefore, c.lostRequest == beforeTheCall ? 0 : 1);

      if (*c.sqlstate) {
        EXPECT_EQ(rc, SQL_ERROR) << said;
        EXPECT_THAT(said, testing::StartsWith(c.sqlstate));
      } else {
        EXPECT_EQ(rc, warned ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << said;
        if (c.work == Work::Query) {
          SQLINTEGER count = -1;
          EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << allOf(SQL_HANDLE_STMT, stmt);
          SQLGetData(stmt, 1, SQL_C_SLONG, &count, 0, nullptr);
          EXPECT_EQ(count, 0);
        }
        if (!c.autocommit) {
          EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS)
              << allOf(SQL_HANDLE_DBC, dbc);
        }
      }
      if (std::string_view(c.sqlstate) == "08506") {
        EXPECT_THAT(said, HasSubstr("rolled back"));
      } else {
        EXPECT_THAT(said, Not(HasSubstr("rolled back")));
      }
      EXPECT_EQ(readBack("SELECT COUNT(*) FROM " + table), c.rows);
      EXPECT_EQ(readBack("SELECT COALESCE(SUM(N), 0) FROM " + table), c.rows);

      // The connection goes on, on the server that it moved to.
      SQLFreeStmt(stmt, SQL_CLOSE);
      EXPECT_EQ(SQLExecDirect(stmt, sqlText("INSERT INTO " + table + " VALUES (9, 0)"), SQL_NTS),
                SQL_SUCCESS)
          << allOf(SQL_HANDLE_STMT, stmt);
      if (!c.autocommit) {
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
      }
      EXPECT_EQ(readBack("SELECT COUNT(*) FROM " + table), c.rows + 1);
    }
  }
}

}  // namespace
}  // namespace zn8::test
