// Client reroute between two Derby servers, the second named as the first's alternate: the first is
// killed, and the next statement runs on the second, again without the application noticing when
// nothing of the unit of work is lost, and otherwise after 08506 with the session made again.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/killable_derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

using testing::HasSubstr;

// Owns one connection and one statement on it. The constructor checks the connect with EXPECT,
// which does not end the test, so later calls still run on whatever handles it got.
struct Connection {
  explicit Connection(const std::string& connectionString) {
    // ODBC wants the version set on the environment before a connection handle can be allocated
    // from it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    EXPECT_EQ(driverConnect(dbc, connectionString), SQL_SUCCESS) << state(SQL_HANDLE_DBC, dbc);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  }
  // Handles go in reverse order of their making: the statement, the connection once it is
  // disconnected, and last `env`, a member that outlives this body.
  ~Connection() {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  }

  SQLRETURN exec(const std::string& text) {
    // A cursor still open from an earlier query would make the next execute fail with an invalid
    // cursor state.
    SQLFreeStmt(stmt, SQL_CLOSE);
    return SQLExecDirect(stmt, sqlText(text), SQL_NTS);
  }
  int count(const std::string& table) {
    EXPECT_EQ(exec("SELECT COUNT(*) FROM " + table), SQL_SUCCESS) << state(SQL_HANDLE_STMT, stmt);
    // Stays -1 if no row can be fetched, so a failed query is not mistaken for an empty table.
    SQLINTEGER rows = -1;
    SQLFetch(stmt);
    SQLGetData(stmt, 1, SQL_C_SLONG, &rows, 0, nullptr);
    SQLFreeStmt(stmt, SQL_CLOSE);
    return rows;
  }

  // Joins every record, so that a test can look for an SQLSTATE or a piece of a message whichever
  // record carries it.
  static std::string state(SQLSMALLINT type, SQLHANDLE handle) {
    std::string text;
    for (const Diagnostic& record : diagnosticsOf(type, handle)) {
      text += record.sqlstate + " " + record.message + "\n";
    }
    return text;
  }

  Env env;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
};

// The two servers live as long as the suite, and tables are not emptied between tests. Each test
// therefore counts rows only in tables that no other test writes to.
class Reroute : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    primary = new KillableDerby();
    // Given the primary's database name, because the alternate's keywords in withAlternate() carry
    // a host and a port but no database.
    alternate = new KillableDerby(primary->database());
    for (const KillableDerby* server : {primary, alternate}) {
      Connection setup(server->connectionString());
      // Each server gets its own tables and no rows pass between them, so a count tells which
      // server a statement ran on.
      for (const char* table : {"seamless", "noticed", "undone", "chained", "buffered", "moved"}) {
        EXPECT_EQ(setup.exec(std::string("CREATE TABLE ") + table + " (id INTEGER)"), SQL_SUCCESS);
      }
    }
  }
  static void TearDownTestSuite() {
    delete alternate;
    delete primary;
  }

  // Runs after a failed ASSERT too. A test may leave the primary up or down; killing it first
  // means the start begins from the same state either way.
  void TearDown() override {
    unsetenv("ZN8_CLI_CFG_PATH");
    primary->kill();
    primary->start();
  }

  // Ends in a semicolon, so that a test can append further keywords.
  static std::string withAlternate() {
    return primary->connectionString() +
           "AltHostName=127.0.0.1;AltPort=" + std::to_string(alternate->port()) + ";";
  }

  static KillableDerby* primary;
  static KillableDerby* alternate;
};

KillableDerby* Reroute::primary = nullptr;
KillableDerby* Reroute::alternate = nullptr;

TEST_F(Reroute, BetweenUnitsOfWorkTheStatementRunsAgainOnTheAlternateUnnoticed) {
  Connection app(withAlternate());
  // Without this attribute a reroute succeeds silently; with it the execute returns
  // SQL_SUCCESS_WITH_INFO, which shows that the reroute took place.
  SQLSetConnectAttr(app.dbc, SQL_ATTR_REPORT_SEAMLESSFAILOVER_WARNING, SQLPOINTER(1), 0);
  ASSERT_EQ(SQLPrepare(app.stmt, sqlText("INSERT INTO seamless VALUES (1)"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(app.stmt), SQL_SUCCESS) << Connection::state(SQL_HANDLE_STMT, app.stmt);
  primary->kill();

  // Prepared on the first server only, so it is prepared again on the second.
  ASSERT_EQ(SQLExecute(app.stmt), SQL_SUCCESS_WITH_INFO)
      << Connection::state(SQL_HANDLE_STMT, app.stmt);
  EXPECT_THAT(Connection::state(SQL_HANDLE_STMT, app.stmt), HasSubstr("repeated"));
  // The first insert stayed on the primary, so the alternate holds just the repeated one; 2 would
  // mean that it ran there twice.
  EXPECT_EQ(app.count("seamless"), 1);

  Connection second(alternate->connectionString());
  EXPECT_EQ(second.count("seamless"), 1);
}

// A connect whose server is down goes to the alternate, and tells only an application that asked.
TEST_F(Reroute, AConnectThatCannotReachItsServerGoesToTheAlternate) {
  primary->kill();
  for (const bool report : {false, true}) {
    Env env;
    Dbc dbc(env);
    // Set before the connect, since the warning is about the connect itself.
    SQLSetConnectAttr(dbc, SQL_ATTR_REPORT_SEAMLESSFAILOVER_WARNING, SQLPOINTER(uintptr_t(report)),
                      0);
    ASSERT_EQ(driverConnect(dbc, withAlternate()), report ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS)
        << Connection::state(SQL_HANDLE_DBC, dbc);
    if (report) {
      EXPECT_THAT(Connection::state(SQL_HANDLE_DBC, dbc), HasSubstr("moved"));
    }
    Stmt stmt(dbc);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("INSERT INTO moved VALUES (1)"), SQL_NTS), SQL_SUCCESS)
        << stmt.message();
  }
  Connection second(alternate->connectionString());
  // One row from each turn of the loop, the silent one and the reported one.
  EXPECT_EQ(second.count("moved"), 2);

  // Without an alternate the connect fails as before.
  Env env;
  Dbc alone(env);
  EXPECT_EQ(driverConnect(alone, primary->connectionString()), SQL_ERROR);
  EXPECT_EQ(alone.sqlstate(), "08001") << alone.message();
}

TEST_F(Reroute, WithoutSeamlessFailoverTheApplicationHears08506AndGoesOnThere) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zn8-reroute-" + std::to_string(getpid()) + ".cfg");
  // The alternate comes from the configuration file this time, not from the keywords.
  std::ofstream(file) << "<configuration><database name=\"" << primary->database()
                      << "\" host=\"127.0.0.1\" port=\"" << primary->port() << "\"><acr>"
                      << "<parameter name=\"enableSeamlessAcr\" value=\"false\"/>"
                      << "<alternateServer name=\"second\" host=\"127.0.0.1\" port=\""
                      << alternate->port() << "\"/></acr></database></configuration>";
  // Has to be set before the connection is made; TearDown() unsets it for the tests that follow.
  setenv("ZN8_CLI_CFG_PATH", file.c_str(), 1);
  {
    Connection app(primary->connectionString());
    ASSERT_EQ(app.exec("INSERT INTO noticed VALUES (1)"), SQL_SUCCESS);
    primary->kill();

    EXPECT_EQ(app.exec("INSERT INTO noticed VALUES (2)"), SQL_ERROR);
    EXPECT_THAT(Connection::state(SQL_HANDLE_STMT, app.stmt), HasSubstr("08506"));
    EXPECT_EQ(app.exec("INSERT INTO noticed VALUES (3)"), SQL_SUCCESS)
        << Connection::state(SQL_HANDLE_STMT, app.stmt);
    // Row 1 is on the primary and the failed insert of row 2 was not repeated, which leaves row 3
    // alone.
    EXPECT_EQ(app.count("noticed"), 1);
  }
  std::filesystem::remove(file);
}

TEST_F(Reroute, AUnitOfWorkThatTheLossEndedIsReportedRolledBackNeverCommitted) {
  // With autocommit off, the insert leaves a unit of work open when the server is killed.
  Connection app(withAlternate() + "AUTOCOMMIT=0;");
  ASSERT_EQ(app.exec("INSERT INTO undone VALUES (1)"), SQL_SUCCESS);
  primary->kill();

  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, app.dbc, SQL_COMMIT), SQL_ERROR);
  EXPECT_THAT(Connection::state(SQL_HANDLE_DBC, app.dbc), HasSubstr("08506"));
  EXPECT_THAT(Connection::state(SQL_HANDLE_DBC, app.dbc), HasSubstr("rolled back"));

  // Inside a unit of work a statement is not repeated either: its work before the loss is gone.
  ASSERT_EQ(app.exec("INSERT INTO undone VALUES (2)"), SQL_SUCCESS);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, app.dbc, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(app.count("undone"), 1);

  primary->start();
  Connection first(primary->connectionString());
  // Row 1 was never committed, so the restarted primary must not have it, just as the error said.
  EXPECT_EQ(first.count("undone"), 0);
}

// A chain's statement is prepared when the chain begins, and its buffered rows go out when it
// ends: a loss before either is repeated on the alternate, as a single statement's would be.
TEST_F(Reroute, AChainIsPreparedAndSentAgainOnTheAlternate) {
  struct Case {
    const char* table;
    bool killedBeforeBegin;
  };
  // The warning belongs to the call that meets the loss: the begin for "chained", the end for
  // "buffered". The other call must return plain SQL_SUCCESS.
  for (const Case& c : {Case{"chained", true}, Case{"buffered", false}}) {
    SCOPED_TRACE(c.table);
    Connection app(withAlternate() + "ColumnwiseMRI=ON;");
    SQLSetConnectAttr(app.dbc, SQL_ATTR_REPORT_SEAMLESSFAILOVER_WARNING, SQLPOINTER(1), 0);
    ASSERT_EQ(app.exec("VALUES 1"), SQL_SUCCESS) << Connection::state(SQL_HANDLE_STMT, app.stmt);
    SQLFreeStmt(app.stmt, SQL_CLOSE);
    const std::string insert = std::string("INSERT INTO ") + c.table + " VALUES (?)";
    ASSERT_EQ(SQLPrepare(app.stmt, sqlText(insert), SQL_NTS), SQL_SUCCESS);
    SQLINTEGER id = 0;
    // Binds the address of `id`, so the loop below, which counts with `id` itself, sends the
    // values 1 to 5.
    ASSERT_EQ(SQLBindParameter(app.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0,
                               nullptr),
              SQL_SUCCESS);
    if (c.killedBeforeBegin) primary->kill();
    const SQLRETURN begun = SQLSetStmtAttr(app.stmt, SQL_ATTR_CHAINING_BEGIN, SQLPOINTER(1), 0);
    EXPECT_EQ(begun, c.killedBeforeBegin ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS)
        << Connection::state(SQL_HANDLE_STMT, app.stmt);
    for (id = 1; id <= 5; ++id)
      ASSERT_EQ(SQLExecute(app.stmt), SQL_SUCCESS) << Connection::state(SQL_HANDLE_STMT, app.stmt);
    if (!c.killedBeforeBegin) primary->kill();
    const SQLRETURN ended = SQLSetStmtAttr(app.stmt, SQL_ATTR_CHAINING_END, SQLPOINTER(1), 0);
    EXPECT_EQ(ended, c.killedBeforeBegin ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO)
        << Connection::state(SQL_HANDLE_STMT, app.stmt);
    // All five rows must be on the alternate: fewer would mean that some were lost with the
    // primary, more that some were sent twice.
    EXPECT_EQ(app.count(c.table), 5);
    // The next turn has to connect to the primary. Were it still down, the connect would move to
    // the alternate, and the later kill would no longer hit the chain's server.
    primary->start();
  }
}

}  // namespace
}  // namespace zn8::test
