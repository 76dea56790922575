// SQLCancel and the query time-out, against a scripted server that honours interrupts.
#include <gmock/gmock.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>
#include <set>
#include <thread>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

size_t threadCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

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

// Interrupt=0 sends nothing, so the statement runs to its end; Interrupt=2 gives the connection
// up instead, which ends the statement at once.
TEST_F(Cancel, TheInterruptKeywordChoosesHowARunningStatementIsStopped) {
  server.on("sleep(1)", {.runsFor = 1s});
  const struct {
    const char* keywords;
    SQLRETURN rc;
    const char* sqlstate;
  } cases[] = {{"Interrupt=0;", SQL_SUCCESS, ""}, {"Interrupt=2;", SQL_ERROR, "40003"}};
  ASSERT_EQ(
      SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
      SQL_SUCCESS);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keywords);
    Dbc own(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(own, server.connectionString() + c.keywords)))
        << own.message();
    Stmt running(own);
    auto call = std::async(std::launch::async, [&] {
      return run(running, "UPDATE staff SET salary = 0 WHERE sleep(1)");
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(SQLCancel(running), SQL_SUCCESS);
    EXPECT_EQ(call.get(), c.rc);
    EXPECT_EQ(running.sqlstate(), c.sqlstate) << running.message();
  }
}

// Set on the statement, or on the connection for the statements allocated later.
TEST_F(Cancel, TheQueryTimeOutEndsTheStatementWithinTwoSeconds) {
  for (const bool onConnection : {false, true}) {
    SCOPED_TRACE(onConnection ? "connection" : "statement");
    connect();
    const auto one = reinterpret_cast<SQLPOINTER>(1);
    if (onConnection) {
      ASSERT_EQ(SQLSetConnectAttr(*dbc, SQL_ATTR_QUERY_TIMEOUT, one, 0), SQL_SUCCESS);
      stmt = std::make_unique<Stmt>(*dbc);
    } else {
      ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_QUERY_TIMEOUT, one, 0), SQL_SUCCESS);
    }
    SQLULEN seconds = 0;
    ASSERT_EQ(SQLGetStmtAttr(*stmt, SQL_ATTR_QUERY_TIMEOUT, &seconds, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(seconds, 1U);
    const auto start = Clock::now();
    ASSERT_EQ(run(*stmt, longStatement), SQL_ERROR);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 2s);
    EXPECT_EQ(stmt->sqlstate(), "HY008");
    expectUsable();
    stmt.reset();
    dbc.reset();
  }
}

// A time-out whose interrupt the server refuses, or that can't reach it, leaves the statement
// running, and the watchdog tries again at its next wake: the call ends with that interrupt's
// HY008, and the first one's failure is on the statement beside it.
TEST_F(Cancel, ATimeOutWhoseInterruptFailsLeavesItsRecordOnTheStatement) {
  server.on("sleep(3)", {.runsFor = 3s});
  const struct {
    drda::CodePoint command;
    Fault fault;
    const char* sqlstate;
  } cases[] = {{drda::INTRDBRQS, Fault::Unsupported, "HY018"},
               {drda::EXCSAT, Fault::Close, "40003"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sqlstate);
    connect();
    ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0),
              SQL_SUCCESS);
    server.breakNext(c.command, c.fault);
    const auto start = Clock::now();
    EXPECT_EQ(run(*stmt, "UPDATE staff SET salary = 0 WHERE sleep(3)"), SQL_ERROR);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 2s) << "the first interrupt reached the statement";
    EXPECT_LT(took, 3s);
    std::multiset<std::string> sqlstates;
    for (const Diagnostic& record : stmt->diagnostics()) sqlstates.insert(record.sqlstate);
    EXPECT_EQ(sqlstates, (std::multiset<std::string>{"HY008", c.sqlstate}));
    expectUsable();
    stmt.reset();
    dbc.reset();
  }
}

// A cancel ends the connection's open compound block: the block goes to the server as END COMPOUND
// would send it, its diagnostics are dropped, and the statements that follow run by themselves.
TEST(CancelCompound, EndsTheOpenBlock) {
  ScriptedServer server{ServerIdentity::host()};
  Env env;
  ASSERT_EQ(
      SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
      SQL_SUCCESS);
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  Stmt owner(dbc), member(dbc);
  const auto run = [](Stmt& stmt, const char* text) {
    return SQLExecDirect(stmt, sqlText(text), SQL_NTS);
  };
  ASSERT_EQ(run(owner, "BEGIN COMPOUND NOT ATOMIC STATIC"), SQL_SUCCESS) << owner.message();
  ASSERT_EQ(run(member, "INSERT INTO t VALUES (1)"), SQL_SUCCESS) << member.message();
  server.forgetRequests();
  EXPECT_EQ(SQLCancel(member), SQL_SUCCESS) << member.message();
  EXPECT_THAT(server.statements(), ::testing::Contains("INSERT INTO t VALUES (1)"));
  EXPECT_EQ(run(owner, "END COMPOUND"), SQL_ERROR);  // no block is open any more
  server.forgetRequests();
  ASSERT_EQ(run(member, "INSERT INTO t VALUES (2)"), SQL_SUCCESS) << member.message();
  EXPECT_THAT(server.statements(), ::testing::Contains("INSERT INTO t VALUES (2)"));
}

TEST_F(Cancel, OfABadHandleIsRefused) {
  connect();
  EXPECT_EQ(SQLCancel(SQL_NULL_HSTMT), SQL_INVALID_HANDLE);
}

// Derby refuses interrupts, so a running call goes on to its end; the rest needs none.
class DerbyCancel : public ::testing::Test {
 protected:
  void connect(SQLINTEGER odbcVersion = SQL_OV_ODBC3, const std::string& keywords = "") {
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                            reinterpret_cast<SQLPOINTER>(intptr_t{odbcVersion}), 0),
              SQL_SUCCESS);
    dbc = std::make_unique<Dbc>(env);
    connected = driverConnect(*dbc, Derby::shared().connectionString() + keywords);
    ASSERT_TRUE(SQL_SUCCEEDED(connected)) << dbc->message();
    connectDiagnostics = dbc->diagnostics();
    stmt = std::make_unique<Stmt>(*dbc);
  }
  SQLRETURN run(SQLHSTMT on, const std::string& sql) {
    return SQLExecDirect(on, sqlText(sql), SQL_NTS);
  }
  // A procedure that sleeps for the milliseconds it is given.
  void createSleep(const std::string& name) {
    run(*stmt, "DROP PROCEDURE " + name);
    ASSERT_EQ(run(*stmt, "CREATE PROCEDURE " + name +
                             "(IN ms BIGINT) LANGUAGE JAVA PARAMETER STYLE JAVA NO SQL "
                             "EXTERNAL NAME 'java.lang.Thread.sleep'"),
              SQL_SUCCESS)
        << stmt->message();
  }
  // A refused cancel's one record, read after the call that it could not stop has returned: the
  // call leaves it on the statement as it ends, and so succeeds with information.
  static void expectRefusalRecord(SQLHSTMT cancelled) {
    const std::vector<Diagnostic> records = diagnosticsOf(SQL_HANDLE_STMT, cancelled);
    ASSERT_EQ(records.size(), 1U) << "the cancel's SQL_ERROR has no record";
    EXPECT_EQ(records[0].sqlstate, "HY018") << records[0].message;
    EXPECT_FALSE(records[0].message.empty());
  }
  void expectUsable() {
    SQLFreeStmt(*stmt, SQL_CLOSE);
    ASSERT_EQ(run(*stmt, "SELECT 1 FROM sysibm.sysdummy1"), SQL_SUCCESS) << stmt->message();
    EXPECT_EQ(SQLFetch(*stmt), SQL_SUCCESS);
    SQLFreeStmt(*stmt, SQL_CLOSE);
  }

  Env env;
  std::unique_ptr<Dbc> dbc;
  SQLRETURN connected = SQL_ERROR;  // what the last connect answered, and its records
  std::vector<Diagnostic> connectDiagnostics;
  std::unique_ptr<Stmt> stmt;
};

// Derby refuses the interrupt that a time-out sends, so there a time-out would do nothing: it is
// not kept (01S02, and it reads back 0), unless Interrupt=2 lets the connection go in its place.
TEST_F(DerbyCancel, AQueryTimeOutIsKeptOnlyWhereItCanStopTheCall) {
  struct Case {
    const char* keywords;
    bool onConnection;
    SQLRETURN rc;
    SQLULEN readsBack;
  };
  // clang-format off
  const Case cases[] = {
      // keywords      on the connection  outcome                reads back
      {"",             false,             SQL_SUCCESS_WITH_INFO, 0},
      {"",             true,              SQL_SUCCESS_WITH_INFO, 0},
      {"Interrupt=0;", false,             SQL_SUCCESS_WITH_INFO, 0},
      {"Interrupt=2;", false,             SQL_SUCCESS,           1},
      {"Interrupt=2;", true,              SQL_SUCCESS,           1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keywords) + (c.onConnection ? " on the connection" : ""));
    connect(SQL_OV_ODBC3, c.keywords);
    const auto one = reinterpret_cast<SQLPOINTER>(1);
    if (c.onConnection) {
      EXPECT_EQ(SQLSetConnectAttr(*dbc, SQL_ATTR_QUERY_TIMEOUT, one, 0), c.rc);
      if (c.rc == SQL_SUCCESS_WITH_INFO) {
        EXPECT_EQ(dbc->sqlstate(), "01S02");
      }
      stmt = std::make_unique<Stmt>(*dbc);
    } else {
      EXPECT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_QUERY_TIMEOUT, one, 0), c.rc);
      if (c.rc == SQL_SUCCESS_WITH_INFO) {
        EXPECT_EQ(stmt->sqlstate(), "01S02");
      }
    }
    SQLULEN seconds = 99;
    ASSERT_EQ(SQLGetStmtAttr(*stmt, SQL_ATTR_QUERY_TIMEOUT, &seconds, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(seconds, c.readsBack);
    EXPECT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_QUERY_TIMEOUT, nullptr, 0), SQL_SUCCESS);
    stmt.reset();
    dbc.reset();
  }

  // Honoured: a call of four seconds ends after one, and takes its connection with it.
  connect(SQL_OV_ODBC3, "Interrupt=2;");
  createSleep("sleep_kept");
  ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0),
            SQL_SUCCESS);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run(*stmt, "CALL sleep_kept(4000)"), SQL_ERROR);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3500ms);
}

// With Interrupt=2 a time-out gives the connection up (40003), and only the client stops: the
// server goes on with the statement to its end, as another connection sees.
TEST_F(DerbyCancel, ATimeOutUnderInterrupt2LosesTheConnectionWhileTheServerGoesOn) {
  connect(SQL_OV_ODBC3, "Interrupt=2;");
  createSleep("sleep_on");
  ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0),
            SQL_SUCCESS);
  EXPECT_EQ(run(*stmt, "CALL sleep_on(4000)"), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "40003") << stmt->message();
  const auto stillRunning = [&] {
    Dbc watcher(env);
    EXPECT_EQ(driverConnect(watcher, Derby::shared().connectionString()), SQL_SUCCESS);
    const Stmt look(watcher);
    EXPECT_EQ(run(look,
                  "SELECT COUNT(*) FROM SYSCS_DIAG.TRANSACTION_TABLE "
                  "WHERE CAST(SQL_TEXT AS VARCHAR(100)) = 'CALL sleep_on(4000)'"),
              SQL_SUCCESS)
        << look.message();
    SQLINTEGER count = -1;
    SQLBindCol(look, 1, SQL_C_SLONG, &count, 0, nullptr);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLFetch(look))) << look.message();
    return count;
  };
  EXPECT_EQ(stillRunning(), 1) << "the server still runs the call";
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(stillRunning(), 0) << "and ends it in its own time";
  // The connection that timed out is gone: its next statement fails the same way.
  SQLFreeStmt(*stmt, SQL_CLOSE);
  EXPECT_EQ(run(*stmt, "SELECT 1 FROM sysibm.sysdummy1"), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "40003") << stmt->message();
}

// The keyword answers as the attribute does: a time-out that nothing would enforce is dropped at
// the connect with 01S02, and the statements read back 0.
TEST_F(DerbyCancel, AQueryTimeOutKeywordIsKeptOnlyWhereItCanStopTheCall) {
  struct Case {
    const char* keywords;
    SQLRETURN rc;
    SQLULEN readsBack;
  };
  // clang-format off
  const Case cases[] = {
      // keywords                      connect                reads back
      {"QueryTimeout=5;",              SQL_SUCCESS_WITH_INFO, 0},
      {"QueryTimeout=5;Interrupt=0;",  SQL_SUCCESS_WITH_INFO, 0},
      {"QueryTimeout=5;Interrupt=2;",  SQL_SUCCESS,           5},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keywords);
    connect(SQL_OV_ODBC3, c.keywords);
    EXPECT_EQ(connected, c.rc);
    if (c.rc == SQL_SUCCESS_WITH_INFO) {
      ASSERT_EQ(connectDiagnostics.size(), 1U);
      EXPECT_EQ(connectDiagnostics[0].sqlstate, "01S02");
      EXPECT_THAT(connectDiagnostics[0].message, ::testing::HasSubstr("QueryTimeout"));
    }
    SQLULEN seconds = 99;
    ASSERT_EQ(SQLGetConnectAttr(*dbc, SQL_ATTR_QUERY_TIMEOUT, &seconds, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(seconds, c.readsBack);
    seconds = 99;
    ASSERT_EQ(SQLGetStmtAttr(*stmt, SQL_ATTR_QUERY_TIMEOUT, &seconds, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(seconds, c.readsBack);
    stmt.reset();
    dbc.reset();
  }
}

// The refusal fails the cancel and leaves the call to its end, which then gives the statement the
// cancel's record.
TEST_F(DerbyCancel, ARefusedInterruptLeavesTheCallToItsEnd) {
  connect();
  createSleep("sleep_ms");
  Stmt cancelled(*dbc);
  auto running =
      std::async(std::launch::async, [&] { return run(cancelled, "CALL sleep_ms(1500)"); });
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(SQLCancel(cancelled), SQL_ERROR);
  EXPECT_EQ(running.get(), SQL_SUCCESS_WITH_INFO) << cancelled.message();
  expectRefusalRecord(cancelled);
  expectUsable();
}

// A cancel that failed changes nothing: the query that it could not stop keeps its cursor, in ODBC
// 2 as in ODBC 3. The query waits for a lock that another connection holds for a while.
TEST_F(DerbyCancel, ARefusedCancelLeavesTheQuerysResultReadable) {
  for (const SQLINTEGER version : {SQL_OV_ODBC2, SQL_OV_ODBC3}) {
    SCOPED_TRACE(version);
    connect(version);
    const std::string table =
        "CANCELLED" + std::to_string(::getpid()) + "_" + std::to_string(version);
    ASSERT_EQ(run(*stmt, "CREATE TABLE " + table + " (id INTEGER)"), SQL_SUCCESS)
        << stmt->message();
    ASSERT_EQ(run(*stmt, "INSERT INTO " + table + " VALUES (1)"), SQL_SUCCESS);
    Dbc holder(env);
    ASSERT_EQ(driverConnect(holder, Derby::shared().connectionString() + "AUTOCOMMIT=0;"),
              SQL_SUCCESS);
    Stmt lock(holder);
    ASSERT_EQ(run(lock, "UPDATE " + table + " SET id = 2"), SQL_SUCCESS) << lock.message();

    Stmt query(*dbc);
    auto running =
        std::async(std::launch::async, [&] { return run(query, "SELECT id FROM " + table); });
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(SQLCancel(query), SQL_ERROR);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, holder, SQL_COMMIT), SQL_SUCCESS);
    ASSERT_EQ(running.get(), SQL_SUCCESS_WITH_INFO) << query.message();
    expectRefusalRecord(query);
    SQLINTEGER id = 0;
    EXPECT_EQ(SQLFetch(query), SQL_SUCCESS) << query.sqlstate() << " " << query.message();
    EXPECT_EQ(SQLGetData(query, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(id, 2);
    SQLFreeStmt(query, SQL_CLOSE);
    run(*stmt, "DROP TABLE " + table);
    stmt.reset();
    dbc.reset();
  }
}

TEST_F(DerbyCancel, WithNothingRunningClosesTheCursorOnlyForOdbc2) {
  for (const SQLINTEGER version : {SQL_OV_ODBC3, SQL_OV_ODBC2}) {
    SCOPED_TRACE(version);
    connect(version);
    ASSERT_EQ(run(*stmt, "SELECT 1 FROM sysibm.sysdummy1"), SQL_SUCCESS);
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

TEST_F(DerbyCancel, EndsASequenceOfValuesGivenAtExecution) {
  connect();
  SQLLEN atExecution = SQL_DATA_AT_EXEC;
  ASSERT_EQ(SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0,
                             reinterpret_cast<SQLPOINTER>(1), 0, &atExecution),
            SQL_SUCCESS);
  ASSERT_EQ(run(*stmt, "VALUES CAST(? AS VARCHAR(10))"), SQL_NEED_DATA) << stmt->message();
  EXPECT_EQ(SQLCancel(*stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLPutData(*stmt, const_cast<char*>("x"), 1), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "HY010");
  SQLFreeStmt(*stmt, SQL_RESET_PARAMS);
  expectUsable();
}

// Sixteen threads on connections of their own run long statements, some with a time-out of a
// second, while each cancels its neighbour's at random moments. Every call ends as a cancel or a
// time-out says, and each connection goes on working. ZN8_CANCEL_STRESS_SECONDS sets how long
// they go on (a few seconds by default; a minute under the thread sanitizer's eye).
TEST(CancelStress, SixteenThreadsCancelAndTimeOutEachOther) {
  const char* given = std::getenv("ZN8_CANCEL_STRESS_SECONDS");
  const auto length = std::chrono::seconds(given ? std::atoi(given) : 3);
  const size_t threadsBefore = threadCount();
  {
    ScriptedServer server;
    server.on("sleep(5)", {.runsFor = 5s});
    server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
    Env env;
    ASSERT_EQ(
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_SUCCESS);

    constexpr int count = 16;
    std::array<std::atomic<SQLHSTMT>, count> statements{};
    std::atomic<int> working = count, ended = 0;
    const auto deadline = Clock::now() + length;
    const auto work = [&](int n) {
      Dbc dbc(env);
      ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
      Stmt stmt(dbc);
      statements[n] = static_cast<SQLHSTMT>(stmt);
      std::minstd_rand random(n);
      std::jthread canceller([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 200));
          if (SQLHSTMT other = statements[(n + 1) % count]) {
            const SQLRETURN rc = SQLCancel(other);
            EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_ERROR) << rc;
          }
        }
      });
      for (int round = 0; Clock::now() < deadline; ++round) {
        const auto timeout = reinterpret_cast<SQLPOINTER>(uintptr_t(round % 2));
        ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, timeout, 0), SQL_SUCCESS);
        const SQLRETURN rc =
            SQLExecDirect(stmt, sqlText("UPDATE staff SET id = 1 WHERE sleep(5)"), SQL_NTS);
        if (rc == SQL_ERROR) {
          EXPECT_EQ(stmt.sqlstate(), "HY008") << stmt.message();
          ++ended;
        }
        EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_ERROR) << rc;
        SQLFreeStmt(stmt, SQL_CLOSE);
      }
      // Until the last is done, its neighbour's cancels keep coming.
      --working;
      while (working > 0) std::this_thread::sleep_for(10ms);
      canceller.request_stop();
      canceller.join();
      statements[n] = nullptr;
      SQLRETURN rc = SQL_ERROR;
      for (int attempt = 0; attempt < 5 && rc != SQL_SUCCESS; ++attempt)
        rc = SQLExecDirect(stmt, sqlText("SELECT id FROM staff"), SQL_NTS);
      EXPECT_EQ(rc, SQL_SUCCESS) << stmt.message();
    };
    {
      std::vector<std::jthread> threads;
      for (int n = 0; n < count; ++n) threads.emplace_back(work, n);
    }
    EXPECT_GT(ended, count) << "the statements were ended early";
    EXPECT_TRUE(server.awaitAllClosed());
  }
  // The environment has gone, and the watchdog with it.
  EXPECT_EQ(threadCount(), threadsBefore);
}

}  // namespace
}  // namespace zn8::test
