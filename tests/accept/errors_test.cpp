// Errors on the real server as an application meets them: each reads as a sentence, and leaves the
// statement and its connection ready for the next piece of work.
#include <gmock/gmock.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using ::testing::HasSubstr;

// Provokes errors through the ODBC API on a shared Derby server and checks what still works
// afterwards. Recovery makes a three-row table, and its test sends every entry of errorKinds
// through one statement, with a query, an insert and a commit after each. PositionedChanges walks
// a named cursor while two other statements change its current row. LockTimeouts sets two
// connections against each other from a single thread.
SQLRETURN exec(SQLHSTMT stmt, const std::string& sql) {
  return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
}

// Autocommit on or off, and the receive buffer size.
class Recovery : public ::testing::TestWithParam<std::tuple<bool, std::string>> {
 protected:
  void SetUp() override {
    table = ownName("E");
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    Stmt create(dbc);
    ASSERT_EQ(exec(create, "CREATE TABLE " + table +
                               " (id INTEGER PRIMARY KEY CHECK (id > 0), name VARCHAR(8) NOT "
                               "NULL)"),
              SQL_SUCCESS)
        << create.message();
    ASSERT_EQ(exec(create, "INSERT INTO " + table + " VALUES (1, 'one'), (2, 'two'), (3, 'x')"),
              SQL_SUCCESS)
        << create.message();
    const bool autocommit = std::get<0>(GetParam());
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                SQLPOINTER(autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
              SQL_SUCCESS);
  }

  // Counts through the caller's statement, which must have no open cursor, and closes the cursor
  // again because a second query on it would be refused with 24000. The -1 keeps a failed read
  // from passing for an empty table.
  SQLINTEGER count(SQLHSTMT stmt) {
    SQLINTEGER rows = -1;
    EXPECT_EQ(exec(stmt, "SELECT COUNT(*) FROM " + table), SQL_SUCCESS)
        << diagnosticsOf(SQL_HANDLE_STMT, stmt).front().message;
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_LONG, &rows, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    return rows;
  }

  Env env;
  // Built from env, so it has to be declared after it; members are destroyed in reverse order, and
  // the connection goes before its environment.
  Dbc dbc{env};
  std::string table;
};

// One way to fail: a call and the first diagnostic record that it must leave. The call gets a
// statement with no cursor and no bindings, and whatever it opens or binds must be something that
// SQL_CLOSE and SQL_RESET_PARAMS can undo.
struct ErrorKind {
  const char* kind;
  // Runs the failing call on `stmt` and returns its code.
  std::function<SQLRETURN(SQLHSTMT stmt, SQLHDBC dbc, const std::string& table)> provoke;
  const char* sqlstate;
  std::string message;  // a part of the first record's text
};

// Entries must add no row of their own, since the last check counts three rows plus one per entry.
// Where an entry needs a free positive key it uses 9, as SetUp takes 1 to 3 and the inserts of the
// test start at 10.
const ErrorKind errorKinds[] = {
    {"syntax",
     [](SQLHSTMT s, SQLHDBC, const std::string& t) { return exec(s, "SELEC * FROM " + t); },
     "42X01", "Syntax error"},
    {"missing table",
     [](SQLHSTMT s, SQLHDBC, const std::string&) { return exec(s, "SELECT * FROM NO_SUCH_TABLE"); },
     "42X05", "'NO_SUCH_TABLE' does not exist"},
    {"missing table at a deferred execute",
     [](SQLHSTMT s, SQLHDBC, const std::string&) {
       // The prepare may find the missing table itself or leave it to the execute; either way the
       // caller gets the failing code with its record still on the statement.
       if (SQLPrepare(s, sqlText("DELETE FROM NO_SUCH_TABLE"), SQL_NTS) == SQL_ERROR) {
         // The cast gives both returns one type, which the deduced return type of the lambda
         // needs.
         return SQLRETURN(SQL_ERROR);
       }
       return SQLExecute(s);
     },
     "42X05", "'NO_SUCH_TABLE' does not exist"},
    {"missing column",
     [](SQLHSTMT s, SQLHDBC, const std::string& t) { return exec(s, "SELECT nope FROM " + t); },
     "42X04", "NOPE"},
    {"duplicate key",
     [](SQLHSTMT s, SQLHDBC, const std::string& t) {
       return exec(s, "INSERT INTO " + t + " VALUES (1, 'again')");
     },
     "23505", "duplicate key"},
    {"check constraint",
     [](SQLHSTMT s, SQLHDBC, const std::string& t) {
       return exec(s, "INSERT INTO " + t + " VALUES (-1, 'neg')");
     },
     "23513", "check constraint"},
    {"null into not null",
     [](SQLHSTMT s, SQLHDBC, const std::string& t) {
       return exec(s, "INSERT INTO " + t + " (id) VALUES (9)");
     },
     "23502", "NAME"},
    {"text too long for its column",
     [](SQLHSTMT s, SQLHDBC, const std::string& t) {
       // Thirteen characters for a VARCHAR(8).
       return exec(s, "INSERT INTO " + t + " VALUES (9, 'much too long')");
     },
     "22001", "truncat"},
    {"parameter that is no number",
     [](SQLHSTMT s, SQLHDBC, const std::string& t) {
       // Static because the bind stores only the address: the statement keeps it after this
       // function returns, until SQL_RESET_PARAMS.
       static char text[] = "abc";
       SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0, text, 0, nullptr);
       return exec(s, "INSERT INTO " + t + " VALUES (?, 'p')");
     },
     "22018", "not valid"},
    {"division by zero in the second row",
     [](SQLHSTMT s, SQLHDBC, const std::string& t) {
       // Row 1 gives 10 / (1 - 2) = -10 and row 2 divides by zero. The loop takes the error from
       // whichever call reports it, the execute itself or a later fetch.
       SQLRETURN rc = exec(s, "SELECT 10 / (id - 2) FROM " + t + " ORDER BY id");
       while (rc == SQL_SUCCESS) rc = SQLFetch(s);
       return rc;
     },
     "22012", ""},
    {"unknown cursor in a positioned update",
     [](SQLHSTMT s, SQLHDBC, const std::string& t) {
       return exec(s, "UPDATE " + t + " SET name = 'z' WHERE CURRENT OF NO_SUCH_CURSOR");
     },
     "34000", ""},
    {"fetch without a result", [](SQLHSTMT s, SQLHDBC, const std::string&) { return SQLFetch(s); },
     "24000", ""},
    {"execute without a prepare",
     [](SQLHSTMT s, SQLHDBC, const std::string&) { return SQLExecute(s); }, "HY010", ""},
    {"cursor already open",
     [](SQLHSTMT s, SQLHDBC, const std::string& t) {
       exec(s, "SELECT id FROM " + t);
       return exec(s, "SELECT id FROM " + t);
     },
     "24000", ""},
    {"column beyond the result",
     [](SQLHSTMT s, SQLHDBC, const std::string& t) {
       exec(s, "SELECT id FROM " + t);
       // Puts the cursor on a row, so that the column number is the only thing wrong with the
       // read.
       SQLFetch(s);
       char text[8];
       return SQLGetData(s, 5, SQL_C_CHAR, text, sizeof text, nullptr);
     },
     "07009", ""},
    {"parameter number 0",
     [](SQLHSTMT s, SQLHDBC, const std::string&) {
       SQLINTEGER value = 0;
       return SQLBindParameter(s, 0, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &value, 0,
                               nullptr);
     },
     "HY093", ""},
    {"bad attribute value",
     [](SQLHSTMT s, SQLHDBC, const std::string&) {
       return SQLSetStmtAttr(s, SQL_ATTR_CONCURRENCY, SQLPOINTER(99), 0);
     },
     "HY024", ""},
};

// After every kind of error the same statement closes, runs a query and a change, and so does a
// new one; the connection commits them.
TEST_P(Recovery, AfterEveryKindOfErrorTheStatementAndConnectionGoOn) {
  // The one statement serves all entries, so whatever an entry leaves behind meets the next. The
  // entry that expects HY010 from SQLExecute, for example, comes after one that called SQLPrepare.
  Stmt stmt(dbc);
  SQLINTEGER next = 10;
  for (const ErrorKind& error : errorKinds) {
    SCOPED_TRACE(error.kind);
    EXPECT_EQ(error.provoke(stmt, dbc, table), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), error.sqlstate) << stmt.message();
    EXPECT_THAT(stmt.message(), HasSubstr(error.message));
    // The text is a sentence of the server, not a code.
    if (std::string(error.sqlstate).substr(0, 2) != "HY") {
      EXPECT_GT(stmt.message().size(), 30u) << stmt.message();
    }

    // What an application does next: close the cursor, drop the bindings, go on.
    EXPECT_TRUE(SQL_SUCCEEDED(SQLFreeStmt(stmt, SQL_CLOSE))) << stmt.message();
    // SQL_CLOSE leaves parameter bindings alone, so the text bound by the entry with a bad number
    // would otherwise stay on the statement.
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    const SQLINTEGER before = count(stmt);
    EXPECT_EQ(exec(stmt, "INSERT INTO " + table + " VALUES (" + std::to_string(next++) + ", 'n')"),
              SQL_SUCCESS)
        << stmt.message();
    // A second statement of the same connection sees the insert even before the commit, so this
    // holds with autocommit off as well.
    Stmt other(dbc);
    EXPECT_EQ(count(other), before + 1);
    // With autocommit off this is what keeps the insert; an error that had rolled back the unit of
    // work would show in the counts.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();
  }
  // Every change after an error was kept.
  Dbc fresh(env);
  ASSERT_EQ(driverConnect(fresh, Derby::shared().connectionString()), SQL_SUCCESS);
  Stmt reader(fresh);
  const SQLINTEGER kept = count(reader);
  // Seventeen entries, each followed by one insert, on top of the three rows of SetUp: 20.
  EXPECT_EQ(kept, SQLINTEGER(3 + std::size(errorKinds)));
}

INSTANTIATE_TEST_SUITE_P(Autocommit, Recovery,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values("", "CSMBufferSize=8;")),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "On" : "Off") +
                                  (std::get<1>(info.param).empty() ? "" : "WithBuffersOfEight");
                         });

// A named cursor's current rows are changed and deleted through WHERE CURRENT OF, among enough
// rows that the driver could be reading ahead of the row that the application stands on.
class PositionedChanges : public ::testing::TestWithParam<std::string> {};

TEST_P(PositionedChanges, ANamedCursorsCurrentRowIsUpdatedAndDeleted) {
  const std::string table = ownName("P");
  constexpr int rowCount = 60;
  // Both predicates hold for 22 and 57, where the rename wins because it is asked first, here and
  // in the expected list. That leaves 9 rows renamed, 10 deleted and 50 in the table.
  const auto renamed = [](int id) { return id % 7 == 1; };
  const auto deleted = [](int id) { return id % 5 == 2; };
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString() + "AUTOCOMMIT=0;" + GetParam()),
            SQL_SUCCESS)
      << dbc.message();
  Stmt setup(dbc);
  ASSERT_EQ(exec(setup, "CREATE TABLE " + table + " (id INTEGER, name VARCHAR(20))"), SQL_SUCCESS)
      << setup.message();
  for (int id = 1; id <= rowCount; ++id) {
    ASSERT_EQ(exec(setup, "INSERT INTO " + table + " VALUES (" + std::to_string(id) + ", 'n" +
                              std::to_string(id) + "')"),
              SQL_SUCCESS);
  }
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);

  Stmt cursor(dbc), update(dbc), remove(dbc);
  // Named before the query opens the cursor. The update below writes the name in lower case and
  // the delete in upper case, and both must find it.
  ASSERT_EQ(SQLSetCursorName(cursor, sqlText("payroll"), SQL_NTS), SQL_SUCCESS);
  // The open has to report a warning: plain SQL_SUCCESS fails the assertion too.
  ASSERT_EQ(exec(cursor, "SELECT id, name FROM " + table + " FOR UPDATE OF name"),
            SQL_SUCCESS_WITH_INFO)
      << cursor.message();
  // The text and its length are read at each execute, so both must live as long as the loop.
  char name[21] = "renamed";
  SQLLEN nameLength = SQL_NTS;
  ASSERT_EQ(SQLBindParameter(update, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name,
                             sizeof name, &nameLength),
            SQL_SUCCESS);
  ASSERT_EQ(
      SQLPrepare(update, sqlText("UPDATE " + table + " SET name = ? WHERE CURRENT OF payroll"),
                 SQL_NTS),
      SQL_SUCCESS)
      << update.message();

  SQLINTEGER id = 0;
  ASSERT_EQ(SQLBindCol(cursor, 1, SQL_C_LONG, &id, 0, nullptr), SQL_SUCCESS);
  std::vector<SQLINTEGER> seen;
  while (SQLFetch(cursor) == SQL_SUCCESS) {
    seen.push_back(id);
    SQLLEN rows = 0;
    if (renamed(id)) {
      EXPECT_EQ(SQLExecute(update), SQL_SUCCESS) << id << ": " << update.message();
      EXPECT_EQ(SQLRowCount(update, &rows), SQL_SUCCESS);
      EXPECT_EQ(rows, 1);
    } else if (deleted(id)) {
      EXPECT_EQ(exec(remove, "DELETE FROM " + table + " WHERE CURRENT OF PAYROLL"), SQL_SUCCESS)
          << id << ": " << remove.message();
      EXPECT_EQ(SQLRowCount(remove, &rows), SQL_SUCCESS);
      EXPECT_EQ(rows, 1);
    }
  }
  // The loop ends at any code but SQL_SUCCESS, so an error halfway shows here as a short count.
  // The order is not checked, as the query has no ORDER BY.
  EXPECT_EQ(seen.size(), size_t(rowCount));
  // The cursor's name goes with it once it is closed.
  ASSERT_EQ(SQLFreeStmt(cursor, SQL_CLOSE), SQL_SUCCESS);
  // The text is still prepared, but WHERE CURRENT OF no longer finds a cursor. The error must not
  // cost the unit of work, which is committed next.
  EXPECT_EQ(SQLExecute(update), SQL_ERROR);
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();

  std::vector<std::string> expected;
  for (int i = 1; i <= rowCount; ++i) {
    if (renamed(i)) {
      expected.push_back(std::to_string(i) + " renamed");
    } else if (!deleted(i)) {
      expected.push_back(std::to_string(i) + " n" + std::to_string(i));
    }
  }
  Stmt reader(dbc);
  ASSERT_EQ(exec(reader, "SELECT id, name FROM " + table + " ORDER BY id"), SQL_SUCCESS);
  std::vector<std::string> rows;
  char text[21];
  while (SQLFetch(reader) == SQL_SUCCESS) {
    SQLGetData(reader, 1, SQL_C_LONG, &id, 0, nullptr);
    SQLGetData(reader, 2, SQL_C_CHAR, text, sizeof text, nullptr);
    rows.push_back(std::to_string(id) + " " + text);
  }
  EXPECT_EQ(rows, expected);
}

INSTANTIATE_TEST_SUITE_P(Buffers, PositionedChanges, ::testing::Values("", "CSMBufferSize=8;"),
                         [](const auto& info) {
                           return std::string(info.param.empty() ? "Default" : "OfEightBytes");
                         });

// A lock timeout makes the server roll back the unit of work; the connection goes on with the next.
TEST(LockTimeouts, TheUnitOfWorkIsRolledBackAndTheConnectionGoesOn) {
  const std::string table = ownName("W");
  Env env;
  Dbc holder(env), waiter(env);
  for (SQLHDBC dbc : {SQLHDBC(holder), SQLHDBC(waiter)}) {
    // Autocommit off makes each connection hold its row locks until it commits or rolls back.
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString() + "AUTOCOMMIT=0;"),
              SQL_SUCCESS);
  }
  Stmt hold(holder), wait(waiter);
  // The server of this program only: waits end after a second.
  ASSERT_EQ(exec(hold,
                 "CALL SYSCS_UTIL.SYSCS_SET_DATABASE_PROPERTY('derby.locks.waitTimeout', "
                 "'1')"),
            SQL_SUCCESS)
      << hold.message();
  ASSERT_EQ(exec(hold, "CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, n INTEGER)"),
            SQL_SUCCESS);
  ASSERT_EQ(exec(hold, "INSERT INTO " + table + " VALUES (1, 0), (2, 0)"), SQL_SUCCESS);
  // Frees the locks on the new table, or the waiter's first update would already time out.
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, holder, SQL_COMMIT), SQL_SUCCESS);

  // The waiter changes row 2, then waits for row 1, which the holder keeps locked.
  ASSERT_EQ(exec(wait, "UPDATE " + table + " SET n = 5 WHERE id = 2"), SQL_SUCCESS);
  ASSERT_EQ(exec(hold, "UPDATE " + table + " SET n = 1 WHERE id = 1"), SQL_SUCCESS);
  // Both connections run on this thread, so the holder can't commit during the call and the wait
  // can end only by the timeout.
  EXPECT_EQ(exec(wait, "UPDATE " + table + " SET n = 2 WHERE id = 1"), SQL_ERROR);
  EXPECT_EQ(wait.sqlstate().substr(0, 2), "40") << wait.message();
  EXPECT_THAT(wait.message(), HasSubstr("lock")) << wait.message();
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, holder, SQL_COMMIT), SQL_SUCCESS) << holder.message();

  // The waiter's change of row 2 went with the rollback; its next unit of work is kept.
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, waiter, SQL_ROLLBACK), SQL_SUCCESS) << waiter.message();
  // Row 1 goes from the holder's 1 to 11 and row 2 from 0 to 10; had the waiter's first change
  // survived, row 2 would read 15.
  ASSERT_EQ(exec(wait, "UPDATE " + table + " SET n = n + 10"), SQL_SUCCESS) << wait.message();
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, waiter, SQL_COMMIT), SQL_SUCCESS) << waiter.message();
  Stmt reader(holder);
  ASSERT_EQ(exec(reader, "SELECT n FROM " + table + " ORDER BY id"), SQL_SUCCESS);
  std::vector<SQLINTEGER> values;
  SQLINTEGER n = 0;
  while (SQLFetch(reader) == SQL_SUCCESS) {
    SQLGetData(reader, 1, SQL_C_LONG, &n, 0, nullptr);
    values.push_back(n);
  }
  EXPECT_EQ(values, (std::vector<SQLINTEGER>{11, 10}));
  SQLFreeStmt(reader, SQL_CLOSE);
  // NULL removes the property again, so that later tests on the shared server get the default wait
  // back.
  exec(hold, "CALL SYSCS_UTIL.SYSCS_SET_DATABASE_PROPERTY('derby.locks.waitTimeout', NULL)");
  SQLEndTran(SQL_HANDLE_DBC, holder, SQL_COMMIT);
}

}  // namespace
}  // namespace zn8::test
