// Asynchronous execution: the first call returns SQL_STILL_EXECUTING, later calls of the same
// function poll it, and the result is that of a synchronous call.
#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using namespace std::chrono_literals;
using ::testing::Gt;

const auto on = reinterpret_cast<SQLPOINTER>(SQL_ASYNC_ENABLE_ON);

// Calls `function` until it stops executing; the first call must not have finished.
SQLRETURN untilDone(const std::function<SQLRETURN()>& function) {
  SQLRETURN rc = function();
  EXPECT_EQ(rc, SQL_STILL_EXECUTING);
  while (rc == SQL_STILL_EXECUTING) rc = function();
  return rc;
}

SQLRETURN run(SQLHSTMT stmt, const std::string& sql) {
  return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
}

class DerbyAsync : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString())))
        << dbc.message();
  }

  // SLEEP_MS(ms) takes as long as it is told.
  static void createSleepProcedure(SQLHSTMT setup) {
    run(setup, "DROP PROCEDURE sleep_ms");
    ASSERT_EQ(run(setup,
                  "CREATE PROCEDURE sleep_ms(IN ms BIGINT) LANGUAGE JAVA PARAMETER STYLE JAVA NO "
                  "SQL EXTERNAL NAME 'java.lang.Thread.sleep'"),
              SQL_SUCCESS);
  }

  Env env;
  Dbc dbc{env};
};

TEST_F(DerbyAsync, PrepareExecuteAndFetchGiveTheSynchronousResults) {
  Stmt stmt(dbc);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, on, 0), SQL_SUCCESS);
  const std::string query = "SELECT tablename FROM sys.systables WHERE tablename = 'SYSTABLES'";
  EXPECT_EQ(untilDone([&] { return SQLPrepare(stmt, sqlText(query), SQL_NTS); }), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(untilDone([&] { return SQLExecute(stmt); }), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(untilDone([&] { return SQLFetch(stmt); }), SQL_SUCCESS) << stmt.message();
  char name[129] = "";
  ASSERT_EQ(untilDone([&] { return SQLGetData(stmt, 1, SQL_C_CHAR, name, sizeof name, nullptr); }),
            SQL_SUCCESS);
  EXPECT_STREQ(name, "SYSTABLES");
  EXPECT_EQ(untilDone([&] { return SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0); }), SQL_NO_DATA);
  SQLFreeStmt(stmt, SQL_CLOSE);

  // An error comes with its records, as from a synchronous call.
  EXPECT_EQ(untilDone([&] { return run(stmt, "SELECT * FROM no_such_table"); }), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "42X05");
}

// The calls that describe, take values at execution, read columns and move to the next result run
// on the listener too, with the outputs of a synchronous call.
TEST_F(DerbyAsync, DescribeDataAtExecutionGetDataAndMoreResultsToo) {
  Stmt stmt(dbc);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, on, 0), SQL_SUCCESS);
  const std::string query =
      "SELECT tablename, CAST(? AS INT) FROM sys.systables WHERE tablename = 'SYSTABLES'";
  ASSERT_EQ(untilDone([&] { return SQLPrepare(stmt, sqlText(query), SQL_NTS); }), SQL_SUCCESS)
      << stmt.message();

  SQLSMALLINT type = 0, scale = 0, nullable = 0;
  SQLULEN size = 0;
  EXPECT_EQ(untilDone([&] { return SQLDescribeParam(stmt, 1, &type, &size, &scale, &nullable); }),
            SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(type, SQL_INTEGER);

  SQLLEN atExecution = SQL_DATA_AT_EXEC;
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0, SQLPOINTER(1),
                             0, &atExecution),
            SQL_SUCCESS);
  SQLPOINTER token = nullptr;
  EXPECT_EQ(untilDone([&] { return SQLExecute(stmt); }), SQL_NEED_DATA) << stmt.message();
  EXPECT_EQ(untilDone([&] { return SQLParamData(stmt, &token); }), SQL_NEED_DATA);
  EXPECT_EQ(token, SQLPOINTER(1));
  char seven[] = "7";
  EXPECT_EQ(untilDone([&] { return SQLPutData(stmt, seven, 1); }), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(untilDone([&] { return SQLParamData(stmt, &token); }), SQL_SUCCESS) << stmt.message();

  SQLSMALLINT columns = 0;
  EXPECT_EQ(untilDone([&] { return SQLNumResultCols(stmt, &columns); }), SQL_SUCCESS);
  EXPECT_EQ(columns, 2);
  char name[32] = "";
  SQLSMALLINT nameLength = 0;
  EXPECT_EQ(untilDone([&] {
              return SQLDescribeCol(stmt, 1, reinterpret_cast<SQLCHAR*>(name), sizeof name,
                                    &nameLength, &type, &size, &scale, &nullable);
            }),
            SQL_SUCCESS);
  EXPECT_STREQ(name, "TABLENAME");
  EXPECT_EQ(nameLength, 9);
  SQLLEN numeric = 0;
  EXPECT_EQ(untilDone([&] {
              return SQLColAttribute(stmt, 2, SQL_DESC_TYPE, nullptr, 0, nullptr, &numeric);
            }),
            SQL_SUCCESS);
  EXPECT_EQ(numeric, SQL_INTEGER);
  char label[32] = "";
  SQLSMALLINT labelLength = 0;
  EXPECT_EQ(untilDone([&] {
              return SQLColAttribute(stmt, 1, SQL_DESC_NAME, label, sizeof label, &labelLength,
                                     nullptr);
            }),
            SQL_SUCCESS);
  EXPECT_STREQ(label, "TABLENAME");
  EXPECT_EQ(labelLength, 9);

  EXPECT_EQ(untilDone([&] { return SQLFetch(stmt); }), SQL_SUCCESS) << stmt.message();
  char value[32] = "";
  SQLLEN length = 0;
  EXPECT_EQ(
      untilDone([&] { return SQLGetData(stmt, 2, SQL_C_CHAR, value, sizeof value, &length); }),
      SQL_SUCCESS);
  EXPECT_STREQ(value, "7");
  EXPECT_EQ(length, 1);
  EXPECT_EQ(untilDone([&] { return SQLMoreResults(stmt); }), SQL_NO_DATA);
}

// The implementation row descriptor may describe on the server, so reading it runs on the
// listener; the other descriptors, and other calls meanwhile, are not.
TEST_F(DerbyAsync, TheRowDescriptorIsReadOnTheListener) {
  Stmt stmt(dbc);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, on, 0), SQL_SUCCESS);
  const std::string query = "SELECT tablename, tableid FROM sys.systables";
  ASSERT_EQ(untilDone([&] { return SQLPrepare(stmt, sqlText(query), SQL_NTS); }), SQL_SUCCESS)
      << stmt.message();
  SQLHDESC ird = SQL_NULL_HDESC, ard = SQL_NULL_HDESC;
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr), SQL_SUCCESS);

  char name[32] = "";
  SQLINTEGER nameLength = 0;
  ASSERT_EQ(SQLGetDescField(ird, 2, SQL_DESC_NAME, name, sizeof name, &nameLength),
            SQL_STILL_EXECUTING);
  SQLSMALLINT count = 0;
  EXPECT_EQ(SQLGetDescField(ard, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(SQLGetDescRec(ird, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr),
            SQL_ERROR);
  SQLRETURN rc;
  while ((rc = SQLGetDescField(ird, 2, SQL_DESC_NAME, name, sizeof name, &nameLength)) ==
         SQL_STILL_EXECUTING) {
  }
  // The refusal of the record's read, owed to the descriptor, comes with the call's end.
  EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(name, "TABLEID");
  EXPECT_EQ(nameLength, 7);

  char recordName[32] = "";
  SQLSMALLINT recordNameLength = 0, type = 0, subType = 0, precision = 0, scale = 0, nullable = 0;
  SQLLEN length = 0;
  EXPECT_EQ(untilDone([&] {
              return SQLGetDescRec(ird, 1, reinterpret_cast<SQLCHAR*>(recordName),
                                   sizeof recordName, &recordNameLength, &type, &subType, &length,
                                   &precision, &scale, &nullable);
            }),
            SQL_SUCCESS);
  EXPECT_STREQ(recordName, "TABLENAME");
  EXPECT_EQ(recordNameLength, 9);
  EXPECT_EQ(type, SQL_VARCHAR);
  EXPECT_EQ(nullable, SQL_NO_NULLS);
  // An error comes as from a synchronous call, in the descriptor's records.
  EXPECT_EQ(untilDone([&] { return SQLGetDescField(ird, 1, 9999, name, 32, nullptr); }), SQL_ERROR);
  SQLCHAR state[6] = {};
  EXPECT_TRUE(
      SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_DESC, ird, 1, state, nullptr, nullptr, 0, nullptr)));
  EXPECT_STREQ(reinterpret_cast<char*>(state), "HY091");
  // The application's descriptors never talk to the server, and answer at once.
  EXPECT_EQ(SQLGetDescField(ard, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
}

TEST_F(DerbyAsync, TheCatalogFunctionsToo) {
  Stmt stmt(dbc);
  // Set on the connection, for the statements allocated later.
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_ASYNC_ENABLE, on, 0), SQL_SUCCESS);
  Stmt later(dbc);
  auto* table = reinterpret_cast<SQLCHAR*>(const_cast<char*>("SYSTABLES"));
  EXPECT_EQ(untilDone([&] {
              return SQLColumns(later, nullptr, 0, nullptr, 0, table, SQL_NTS, nullptr, 0);
            }),
            SQL_SUCCESS)
      << later.message();
  int rows = 0;
  while (untilDone([&] { return SQLFetch(later); }) == SQL_SUCCESS) ++rows;
  EXPECT_THAT(rows, Gt(3));

  // But for the type list, which completes before it returns; its fetches are asynchronous.
  Stmt types(dbc);
  EXPECT_EQ(SQLGetTypeInfo(types, SQL_ALL_TYPES), SQL_SUCCESS) << types.message();
  EXPECT_EQ(untilDone([&] { return SQLFetch(types); }), SQL_SUCCESS) << types.message();
}

// While a call runs, the connection takes no call but the one that polls it.
TEST_F(DerbyAsync, OtherCallsWaitForTheRunningOne) {
  Stmt setup(dbc), first(dbc), second(dbc);
  createSleepProcedure(setup);
  ASSERT_EQ(SQLSetStmtAttr(first, SQL_ATTR_ASYNC_ENABLE, on, 0), SQL_SUCCESS);
  const std::string call = "CALL sleep_ms(1500)";  // kept by the application until the end
  ASSERT_EQ(run(first, call), SQL_STILL_EXECUTING);

  EXPECT_EQ(run(second, "VALUES 1"), SQL_ERROR);
  EXPECT_EQ(second.sqlstate(), "HY010");
  EXPECT_EQ(SQLCancel(second), SQL_ERROR);
  EXPECT_EQ(second.sqlstate(), "HY010");
  EXPECT_EQ(SQLFreeStmt(second, SQL_CLOSE), SQL_ERROR);
  EXPECT_EQ(second.sqlstate(), "HY010");
  // Another function on the same statement is refused too; the statement's records are the
  // running call's.
  EXPECT_EQ(SQLFetch(first), SQL_ERROR);
  EXPECT_EQ(SQLDisconnect(dbc), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY010");

  SQLRETURN rc;
  while ((rc = run(first, call)) == SQL_STILL_EXECUTING) {
  }
  // It brings the refused fetch's record.
  EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO) << first.message();
  EXPECT_EQ(first.sqlstate(), "HY010");
  EXPECT_EQ(run(second, "VALUES 1"), SQL_SUCCESS) << second.message();
}

// A call refused while another runs on the statement, and a cancel that Derby refuses, each
// leave their record for when the running call has returned; the call that would have succeeded
// succeeds with information.
TEST_F(DerbyAsync, ARefusalDuringTheCallIsReportedOnceTheCallHasReturned) {
  Stmt setup(dbc), first(dbc);
  createSleepProcedure(setup);
  ASSERT_EQ(SQLSetStmtAttr(first, SQL_ATTR_ASYNC_ENABLE, on, 0), SQL_SUCCESS);
  const std::string call = "CALL sleep_ms(1500)";
  ASSERT_EQ(run(first, call), SQL_STILL_EXECUTING);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(SQLFetch(first), SQL_ERROR);
  EXPECT_EQ(SQLCancel(first), SQL_ERROR);  // Derby takes no interrupt
  SQLCHAR state[6];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, first, 1, state, &native, nullptr, 0, &length),
            SQL_NO_DATA);  // the records are the running call's

  SQLRETURN rc;
  while ((rc = run(first, call)) == SQL_STILL_EXECUTING) {
  }
  EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO) << first.message();
  std::vector<std::string> states;
  for (const Diagnostic& record : first.diagnostics()) states.push_back(record.sqlstate);
  EXPECT_EQ(states, (std::vector<std::string>{"HY010", "HY018"}));
  // Read once, they go with the next call.
  EXPECT_EQ(untilDone([&] { return run(first, "VALUES 1"); }), SQL_SUCCESS) << first.message();
  EXPECT_TRUE(first.diagnostics().empty());
}

struct Odbc3Env : Env {
  Odbc3Env() {
    EXPECT_EQ(
        SQLSetEnvAttr(*this, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_SUCCESS);
  }
};

struct ConnectedDbc : Dbc {
  ConnectedDbc(SQLHENV env, const ScriptedServer& server) : Dbc(env) {
    EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(*this, server.connectionString()))) << message();
  }
};

// Statements that run for a while on a scripted server, made asynchronous.
class ScriptedAsync : public ::testing::Test {
 protected:
  void SetUp() override {
    server.on("sleep(5)", {.runsFor = 5s});
    server.on("sleep(60)", {.runsFor = 60s});
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, on, 0), SQL_SUCCESS);
  }
  // Polls the running call until it ends.
  SQLRETURN polled(const std::string& sql) {
    SQLRETURN rc;
    while ((rc = run(stmt, sql)) == SQL_STILL_EXECUTING) {
    }
    return rc;
  }
  void expectUsable() {
    EXPECT_EQ(untilDone([&] { return run(stmt, "UPDATE staff SET salary = 1"); }), SQL_SUCCESS)
        << stmt.message();
  }

  ScriptedServer server;
  Odbc3Env env;
  ConnectedDbc dbc{env, server};
  Stmt stmt{dbc};
};

// A cancel at once after the first call, before the listener may have begun it, still ends it.
TEST_F(ScriptedAsync, ACancelRightAfterTheFirstCallTakesEffect) {
  const std::string sql = "UPDATE staff SET salary = 0 WHERE sleep(5)";
  for (int attempt = 0; attempt < 10; ++attempt) {
    SCOPED_TRACE(attempt);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run(stmt, sql), SQL_STILL_EXECUTING);
    EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
    EXPECT_EQ(polled(sql), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY008") << stmt.message();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  }
  expectUsable();
}

// An interrupt that reaches the server before it has begun the statement stops nothing; the call
// that waits for the statement's reply sends it again, so the cancel still ends it.
TEST_F(ScriptedAsync, ACancelThatTheServerHeardTooEarlyIsSentAgain) {
  server.on("begins late", {.runsFor = 5s, .startsAfter = 500ms});
  const std::string sql = "UPDATE staff SET salary = 0 WHERE begins late";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run(stmt, sql), SQL_STILL_EXECUTING);
  std::this_thread::sleep_for(100ms);  // the request has gone; the server is yet to begin it
  EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
  EXPECT_EQ(polled(sql), SQL_ERROR);
  const auto records = stmt.diagnostics();
  ASSERT_EQ(records.size(), 1U) << stmt.message();
  EXPECT_EQ(records[0].sqlstate, "HY008");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  expectUsable();
}

// A time-out whose first interrupt the server refuses leaves that refusal to the call, which runs
// on the listener, while a call refused meanwhile leaves its own from the application's thread:
// both come with the call's end, beside the HY008 of the watchdog's next interrupt. The refused
// call is made between the two interrupts, a second apart: the test waits for the first on the
// server rather than in a poll, which gives up after a second too and so may return with the end.
TEST_F(ScriptedAsync, ATimeOutsRefusalAndACallRefusedMeanwhileBothComeWithTheEnd) {
  server.on("sleep(3)", {.runsFor = 3s});
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0),
            SQL_SUCCESS);
  server.breakNext(drda::INTRDBRQS, Fault::Unsupported);
  const std::string sql = "UPDATE staff SET salary = 0 WHERE sleep(3)";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run(stmt, sql), SQL_STILL_EXECUTING);
  while (server.requests(drda::INTRDBRQS).empty() &&
         std::chrono::steady_clock::now() - start < 3s) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(server.requests(drda::INTRDBRQS).size(), 1U);
  // Once the first interrupt has failed, the listener may be settling its record any time.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
  EXPECT_EQ(polled(sql), SQL_ERROR);
  std::multiset<std::string> states;
  for (const Diagnostic& record : stmt.diagnostics()) states.insert(record.sqlstate);
  EXPECT_EQ(states, (std::multiset<std::string>{"HY008", "HY010", "HY018"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, nullptr, 0), SQL_SUCCESS);
  expectUsable();
}

// A cancel from the application's own thread ends the call that runs on the listener.
TEST_F(ScriptedAsync, ACancelEndsTheRunningCall) {
  const std::string sql = "UPDATE staff SET salary = 0 WHERE sleep(60)";
  ASSERT_EQ(run(stmt, sql), SQL_STILL_EXECUTING);
  EXPECT_EQ(run(stmt, sql), SQL_STILL_EXECUTING);  // a poll gives up after a second
  EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
  EXPECT_EQ(polled(sql), SQL_ERROR);
  const auto records = stmt.diagnostics();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].sqlstate, "HY008");
  expectUsable();
}

}  // namespace
}  // namespace zn8::test
