// What statement attributes change in the rows that an application gets, on the real server.
#include <array>
#include <vector>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

struct OnDerby {
  OnDerby() {
    EXPECT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  }
  Env env;
  Dbc dbc{env};
};

// A connection to the real server with a table of ten rows, 1 to 10.
class StmtEffects : public testing::Test {
 protected:
  void SetUp() override {
    run("DROP TABLE stmtattr_t");
    ASSERT_TRUE(SQL_SUCCEEDED(run("CREATE TABLE stmtattr_t (n INT, d DECIMAL(9,3))")))
        << stmt.message();
    for (int n = 1; n <= 10; ++n) {
      ASSERT_TRUE(SQL_SUCCEEDED(run("INSERT INTO stmtattr_t VALUES (" + std::to_string(n) + ", " +
                                    std::to_string(n) + ".125)")))
          << stmt.message();
    }
  }
  void TearDown() override {
    SQLFreeStmt(stmt, SQL_CLOSE);
    // The tests point attributes at their own locals, which are gone now.
    SQLFreeStmt(stmt, SQL_UNBIND);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    for (const SQLINTEGER pointer :
         {SQL_ATTR_PARAMS_PROCESSED_PTR, SQL_ATTR_PARAM_BIND_OFFSET_PTR, SQL_ATTR_PARAM_STATUS_PTR,
          SQL_ATTR_ROWS_FETCHED_PTR, SQL_ATTR_ROW_BIND_OFFSET_PTR, SQL_ATTR_ROW_STATUS_PTR})
      set(pointer, 0);
    set(SQL_ATTR_PARAMSET_SIZE, 1);
    set(SQL_ATTR_ROW_ARRAY_SIZE, 1);
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_ON), 0);
    run("DROP TABLE stmtattr_t");
  }

  SQLRETURN run(const std::string& sql, SQLHSTMT on = nullptr) {
    return SQLExecDirect(on ? on : SQLHSTMT(stmt), sqlText(sql), SQL_NTS);
  }
  SQLRETURN set(SQLINTEGER attribute, intptr_t value, SQLHSTMT on = nullptr) {
    return SQLSetStmtAttr(on ? on : SQLHSTMT(stmt), attribute, SQLPOINTER(value), 0);
  }

  // Every value of the first column that plain fetches give.
  std::vector<SQLINTEGER> fetchAll(SQLHSTMT on) {
    std::vector<SQLINTEGER> values;
    for (SQLRETURN rc; SQL_SUCCEEDED(rc = SQLFetch(on));) {
      SQLINTEGER n = 0;
      SQLGetData(on, 1, SQL_C_LONG, &n, 0, nullptr);
      values.push_back(n);
    }
    return values;
  }

  OnDerby connection;
  const Dbc& dbc = connection.dbc;
  Stmt stmt{dbc};
};

// A keyset-driven cursor that this server cannot give is replaced by a static one when it is set,
// with the warning then; the cursor that opens is the one that was read back, and its execution
// does not warn again.
TEST_F(StmtEffects, AKeysetCursorBecomesStaticWhenSet) {
  EXPECT_EQ(set(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(stmt.sqlstate(), "01S02");
  SQLULEN type = 99;
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_CURSOR_STATIC);
  EXPECT_EQ(run("SELECT n FROM stmtattr_t ORDER BY n"), SQL_SUCCESS) << stmt.message();
  type = 99;
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_CURSOR_STATIC);
  EXPECT_EQ(fetchAll(stmt).size(), 10u);
}

TEST_F(StmtEffects, MaximumRowsEndsTheResultEarly) {
  ASSERT_EQ(set(SQL_ATTR_MAX_ROWS, 3), SQL_SUCCESS) << stmt.message();
  ASSERT_TRUE(SQL_SUCCEEDED(run("SELECT n FROM stmtattr_t ORDER BY n"))) << stmt.message();
  EXPECT_EQ(fetchAll(stmt), (std::vector<SQLINTEGER>{1, 2, 3}));
  SQLFreeStmt(stmt, SQL_CLOSE);

  ASSERT_EQ(set(SQL_ATTR_MAX_ROWS, 0), SQL_SUCCESS);
  ASSERT_TRUE(SQL_SUCCEEDED(run("SELECT n FROM stmtattr_t ORDER BY n"))) << stmt.message();
  EXPECT_EQ(fetchAll(stmt).size(), 10u);
  SQLFreeStmt(stmt, SQL_CLOSE);

  // A statement prepared before the limit is set runs under it, and again without it.
  ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT n FROM stmtattr_t ORDER BY n"), SQL_NTS), SQL_SUCCESS);
  for (const SQLULEN limit : {2, 0}) {
    ASSERT_EQ(set(SQL_ATTR_MAX_ROWS, intptr_t(limit)), SQL_SUCCESS) << stmt.message();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmt.message();
    EXPECT_EQ(fetchAll(stmt).size(), limit == 0 ? 10u : limit);
    SQLFreeStmt(stmt, SQL_CLOSE);
  }
}

// A cursor opened to bind nothing out leaves the buffers alone, until the attribute is switched off
// while it is open: then the rows that arrived unread are bound, from the first.
TEST_F(StmtEffects, ACursorThatBindsNothingOutStartsBindingWhenSwitchedOff) {
  ASSERT_EQ(set(SQL_ATTR_ZN8_NOBINDOUT, 1), SQL_SUCCESS) << stmt.message();
  ASSERT_TRUE(SQL_SUCCEEDED(run("SELECT n FROM stmtattr_t ORDER BY n"))) << stmt.message();
  SQLINTEGER n = -1;
  SQLLEN length = 0;
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_LONG, &n, 0, &length), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(n, -1);
  ASSERT_EQ(set(SQL_ATTR_ZN8_NOBINDOUT, 0), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(n, 1);
}

// Row-wise rowsets of four, into a buffer that the bind offset moves between fetches.
TEST_F(StmtEffects, RowsetsFillTheArraysThatTheOffsetPointsAt) {
  struct Row {
    SQLINTEGER n;
    SQLLEN indicator;
  };
  std::array<Row, 8> rows{};
  SQLULEN fetched = 0;
  SQLLEN offset = 0;
  std::array<SQLUSMALLINT, 4> statuses{};
  ASSERT_EQ(set(SQL_ATTR_ROW_ARRAY_SIZE, 4), SQL_SUCCESS);
  ASSERT_EQ(set(SQL_ATTR_ROW_BIND_TYPE, sizeof(Row)), SQL_SUCCESS);
  ASSERT_EQ(set(SQL_ATTR_ROW_BIND_OFFSET_PTR, intptr_t(&offset)), SQL_SUCCESS);
  ASSERT_EQ(set(SQL_ATTR_ROWS_FETCHED_PTR, intptr_t(&fetched)), SQL_SUCCESS);
  ASSERT_EQ(set(SQL_ATTR_ROW_STATUS_PTR, intptr_t(statuses.data())), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_LONG, &rows[0].n, 0, &rows[0].indicator), SQL_SUCCESS);

  ASSERT_TRUE(SQL_SUCCEEDED(run("SELECT n FROM stmtattr_t ORDER BY n"))) << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(fetched, 4u);
  offset = 4 * sizeof(Row);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rows[size_t(i)].n, i + 1) << "row " << i;
  offset = 0;
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(std::pair(rows[0].n, rows[1].n), std::pair(9, 10));
  EXPECT_EQ(rows[2].n, 3) << "a row past the end of the result is left alone";
  EXPECT_EQ(statuses[1], SQL_ROW_SUCCESS);
  EXPECT_EQ(statuses[2], SQL_ROW_NOROW);
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

// Three rows in one execute, each taken from the parameter buffer through the offset.
TEST_F(StmtEffects, ParameterArraysAreReadThroughTheOffset) {
  std::array<SQLINTEGER, 6> values{0, 0, 0, 21, 22, 23};
  SQLLEN offset = 3 * sizeof(SQLINTEGER);
  SQLULEN processed = 0;
  ASSERT_EQ(set(SQL_ATTR_PARAMSET_SIZE, 3), SQL_SUCCESS);
  ASSERT_EQ(set(SQL_ATTR_PARAM_BIND_OFFSET_PTR, intptr_t(&offset)), SQL_SUCCESS);
  ASSERT_EQ(set(SQL_ATTR_PARAMS_PROCESSED_PTR, intptr_t(&processed)), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, values.data(),
                             0, nullptr),
            SQL_SUCCESS);
  ASSERT_TRUE(SQL_SUCCEEDED(run("INSERT INTO stmtattr_t (n) VALUES (?)"))) << stmt.message();
  EXPECT_EQ(processed, 3u);
  SQLLEN count = 0;
  SQLRowCount(stmt, &count);
  EXPECT_EQ(count, 3);

  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  ASSERT_EQ(set(SQL_ATTR_PARAMSET_SIZE, 1), SQL_SUCCESS);
  ASSERT_TRUE(SQL_SUCCEEDED(run("SELECT n FROM stmtattr_t WHERE n > 20 ORDER BY n")))
      << stmt.message();
  EXPECT_EQ(fetchAll(stmt), (std::vector<SQLINTEGER>{21, 22, 23}));
}

// A held cursor survives the commit; one without hold is closed by it.
TEST_F(StmtEffects, OnlyAHeldCursorOutlivesTheCommit) {
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  for (const bool hold : {true, false}) {
    SCOPED_TRACE(hold ? "with hold" : "without hold");
    ASSERT_EQ(set(SQL_ATTR_CURSOR_HOLD, hold ? SQL_TRUE : SQL_FALSE), SQL_SUCCESS)
        << stmt.message();
    ASSERT_TRUE(SQL_SUCCEEDED(run("SELECT n FROM stmtattr_t ORDER BY n"))) << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();
    SQLLEN held = -1;
    SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_HOLD, &held, 0, nullptr);
    EXPECT_EQ(held, hold ? 1 : 0);
    if (hold) {
      EXPECT_EQ(fetchAll(stmt).size(), 9u);
    } else {
      EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
      EXPECT_EQ(stmt.sqlstate(), "HY010");
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
  }
}

// A statement of its own isolation sees another connection's uncommitted row; at the default level
// it would wait for the writer's lock.
TEST_F(StmtEffects, AStatementsIsolationReachesTheServer) {
  OnDerby writer;
  ASSERT_EQ(SQLSetConnectAttr(writer.dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  const Stmt writes(writer.dbc);
  ASSERT_TRUE(SQL_SUCCEEDED(run("INSERT INTO stmtattr_t (n) VALUES (99)", writes)))
      << writes.message();

  ASSERT_EQ(set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_READ_UNCOMMITTED), SQL_SUCCESS) << stmt.message();
  ASSERT_TRUE(SQL_SUCCEEDED(run("SELECT n FROM stmtattr_t WHERE n = 99"))) << stmt.message();
  EXPECT_EQ(fetchAll(stmt), (std::vector<SQLINTEGER>{99}));
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLINTEGER level = 0;
  SQLGetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, &level, 0, nullptr);
  EXPECT_EQ(level, SQL_TXN_READ_COMMITTED) << "the connection keeps its own level";
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, writer.dbc, SQL_ROLLBACK), SQL_SUCCESS);
}

}  // namespace
}  // namespace zn8::test
