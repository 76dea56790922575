// SQLCancel and the query time-out, against a scripted server that honours interrupts.
#include <gmock/gmock.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto longStatement = "UPDATE staff SET salary = salary WHERE sleep(60)";

class Cancel : public ::testing::Test {
 protected:
  void SetUp() override {
    server.on("sleep(60)", {.runsFor = 60s});
    server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
  }
  void connect(SQLINTEGER odbcVersion = SQL_OV_ODBC3) {
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                            reinterpret_cast<SQLPOINTER>(intptr_t{odbcVersion}), 0),
              SQL_SUCCESS);
    dbc = std::make_unique<Dbc>(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(*dbc, server.connectionString()))) << dbc->message();
    stmt = std::make_unique<Stmt>(*dbc);
  }
  SQLRETURN run(SQLHSTMT on, const std::string& sql) {
    return SQLExecDirect(on, sqlText(sql), SQL_NTS);
  }
  // The next query runs on the statement and the connection.
  void expectUsable() {
    SQLFreeStmt(*stmt, SQL_CLOSE);
    ASSERT_EQ(run(*stmt, "SELECT id FROM staff"), SQL_SUCCESS) << stmt->message();
    EXPECT_EQ(SQLFetch(*stmt), SQL_SUCCESS);
    SQLFreeStmt(*stmt, SQL_CLOSE);
  }

  ScriptedServer server;
  Env env;
  std::unique_ptr<Dbc> dbc;
  std::unique_ptr<Stmt> stmt;
};

TEST_F(Cancel, FromAnotherThreadEndsTheRunningStatementWithinTwoSeconds) {
  connect();
  const auto start = Clock::now();
  auto running = std::async(std::launch::async, [&] { return run(*stmt, longStatement); });
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(SQLCancel(*stmt), SQL_SUCCESS);
  ASSERT_EQ(running.get(), SQL_ERROR);
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(stmt->sqlstate(), "HY008");
  EXPECT_EQ(stmt->nativeError(), -952);
  expectUsable();
}

TEST_F(Cancel, WithNothingRunningClosesTheCursorOnlyForOdbc2) {
  for (const SQLINTEGER version : {SQL_OV_ODBC3, SQL_OV_ODBC2}) {
    SCOPED_TRACE(version);
    connect(version);
    ASSERT_EQ(run(*stmt, "SELECT id FROM staff"), SQL_SUCCESS);
    if (version == SQL_OV_ODBC3) {
      EXPECT_EQ(SQLCancel(*stmt), SQL_SUCCESS);
      EXPECT_EQ(SQLFetch(*stmt), SQL_SUCCESS);  // the cursor stays open
    } else {
      EXPECT_EQ(SQLCancel(*stmt), SQL_SUCCESS_WITH_INFO);
      EXPECT_EQ(stmt->sqlstate(), "01S05");
      EXPECT_EQ(SQLFetch(*stmt), SQL_ERROR);  // closed
    }
    stmt.reset();
    dbc.reset();
  }
}

TEST_F(Cancel, EndsASequenceOfValuesGivenAtExecution) {
  connect();
  SQLLEN atExecution = SQL_DATA_AT_EXEC;
  ASSERT_EQ(SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0,
                             reinterpret_cast<SQLPOINTER>(1), 0, &atExecution),
            SQL_SUCCESS);
  ASSERT_EQ(run(*stmt, "UPDATE staff SET name = ?"), SQL_NEED_DATA);
  EXPECT_EQ(SQLCancel(*stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLPutData(*stmt, const_cast<char*>("x"), 1), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "HY010");
  SQLFreeStmt(*stmt, SQL_RESET_PARAMS);
  expectUsable();
}

TEST_F(Cancel, OfABadHandleIsRefused) {
  connect();
  EXPECT_EQ(SQLCancel(SQL_NULL_HSTMT), SQL_INVALID_HANDLE);
}

}  // namespace
}  // namespace zn8::test
