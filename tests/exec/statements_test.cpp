// Preparing and executing statements on the real server, through the exports.
#include <gmock/gmock.h>

#include <atomic>
#include <cstring>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

// A connection that is made before its first statement.
struct Connection : Dbc {
  Connection(SQLHENV env, const std::string& keywords = "") : Dbc(env) {
    EXPECT_EQ(driverConnect(*this, Derby::shared().connectionString() + keywords), SQL_SUCCESS)
        << message();
  }
};

// A connection of its own, and a table that no other test uses.
class Statements : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> tables = 0;
    table = "T" + std::to_string(::getpid()) + "_" + std::to_string(tables++);
    ASSERT_EQ(exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, name VARCHAR(20))"),
              SQL_SUCCESS)
        << stmt.message();
  }

  SQLRETURN exec(const std::string& sql) { return exec(stmt, sql); }
  SQLRETURN exec(SQLHSTMT on, const std::string& sql) {
    return SQLExecDirect(on, sqlText(sql), SQL_NTS);
  }

  // Binds an integer and a text, in that order.
  void bindRow(SQLHSTMT on) {
    ASSERT_EQ(SQLBindParameter(on, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 10, 0, id,
                               sizeof id, &idLength),
              SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(SQLBindParameter(on, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name,
                               sizeof name, &nameLength),
              SQL_SUCCESS);
  }
  void setRow(const char* number, const char* text) {
    std::strcpy(id, number);
    std::strcpy(name, text);
  }

  // Whether a row with this key is there: a second insert of it breaks the primary key.
  bool hasRow(const char* number) {
    Stmt probe(dbc);
    const SQLRETURN rc =
        exec(probe, "INSERT INTO " + table + " (id) VALUES (" + std::string(number) + ")");
    if (rc == SQL_SUCCESS) {
      SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
      return false;
    }
    EXPECT_EQ(probe.sqlstate(), "23505") << probe.message();
    return true;
  }

  Env env;
  Connection dbc{env};
  Stmt stmt{dbc};
  std::string table;
  char id[11] = {};
  char name[21] = {};
  SQLLEN idLength = SQL_NTS;
  SQLLEN nameLength = SQL_NTS;
};

TEST_F(Statements, InsertsWithParametersAndAPreparedStatementRunsTwice) {
  bindRow(stmt);
  setRow("1", "one");
  ASSERT_EQ(exec("INSERT INTO " + table + " VALUES (?, ?)"), SQL_SUCCESS) << stmt.message();

  Stmt insert(dbc);
  bindRow(insert);
  ASSERT_EQ(SQLPrepare(insert, sqlText("INSERT INTO " + table + " VALUES (?, ?)"), SQL_NTS),
            SQL_SUCCESS)
      << insert.message();
  for (const char* number : {"2", "3"}) {
    setRow(number, "again");
    EXPECT_EQ(SQLExecute(insert), SQL_SUCCESS) << insert.message();
  }
  EXPECT_TRUE(hasRow("1"));
  EXPECT_TRUE(hasRow("2"));
  EXPECT_TRUE(hasRow("3"));
  EXPECT_FALSE(hasRow("4"));
}

TEST_F(Statements, WithoutAutocommitTheApplicationEndsTheUnitOfWork) {
  Connection manual(env, "AUTOCOMMIT=0;");
  Stmt insert(manual);
  bindRow(insert);
  setRow("10", "kept");
  ASSERT_EQ(exec(insert, "INSERT INTO " + table + " VALUES (?, ?)"), SQL_SUCCESS)
      << insert.message();
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, manual, SQL_COMMIT), SQL_SUCCESS) << manual.message();
  setRow("11", "dropped");
  ASSERT_EQ(exec(insert, "INSERT INTO " + table + " VALUES (?, ?)"), SQL_SUCCESS)
      << insert.message();
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, manual, SQL_ROLLBACK), SQL_SUCCESS) << manual.message();

  EXPECT_TRUE(hasRow("10"));
  EXPECT_FALSE(hasRow("11"));
}

TEST_F(Statements, TheServersErrorIsReportedAndTheStatementGoesOn) {
  EXPECT_EQ(exec("SELECT * FROM no_such_table"), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "42X05") << stmt.message();
  EXPECT_EQ(exec("INSERT INTO no_such_table VALUES (1)"), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "42X05") << stmt.message();

  bindRow(stmt);
  setRow("20", "after");
  EXPECT_EQ(exec("INSERT INTO " + table + " VALUES (?, ?)"), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(exec("INSERT INTO " + table + " VALUES (?, ?)"), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "23505") << stmt.message();
  setRow("21", "after");
  EXPECT_EQ(exec("INSERT INTO " + table + " VALUES (?, ?)"), SQL_SUCCESS) << stmt.message();
  EXPECT_TRUE(hasRow("21"));
}

TEST_F(Statements, EachQueryKeepsItsCursorUntilItIsClosed) {
  ASSERT_EQ(exec("INSERT INTO " + table + " VALUES (1, 'a'), (2, 'b')"), SQL_SUCCESS)
      << stmt.message();
  Stmt other(dbc);
  ASSERT_EQ(exec("SELECT id FROM " + table), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(exec(other, "SELECT name FROM " + table + " WHERE id = 2"), SQL_SUCCESS)
      << other.message();

  EXPECT_EQ(exec("SELECT id FROM " + table), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000");
  EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(SQLCloseCursor(stmt), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000");
  EXPECT_EQ(exec("SELECT id FROM " + table), SQL_SUCCESS) << stmt.message();

  EXPECT_EQ(SQLCloseCursor(other), SQL_SUCCESS) << other.message();
  EXPECT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS) << stmt.message();
}

TEST_F(Statements, AHeldCursorOutlivesTheCommitAndAnotherDoesNot) {
  struct Case {
    std::string keywords;
    SQLRETURN closeAfterCommit;
  };
  for (const Case& c :
       {Case{"AUTOCOMMIT=0;", SQL_SUCCESS}, Case{"AUTOCOMMIT=0;CURSORHOLD=0;", SQL_ERROR}}) {
    Connection manual(env, c.keywords);
    Stmt query(manual);
    ASSERT_EQ(exec(query, "SELECT id FROM " + table), SQL_SUCCESS) << query.message();
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, manual, SQL_COMMIT), SQL_SUCCESS) << manual.message();
    EXPECT_EQ(SQLCloseCursor(query), c.closeAfterCommit) << c.keywords;
  }
}

}  // namespace
}  // namespace zn8::test
