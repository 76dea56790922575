// The limit on rows, seen by an application that fetches in rowsets on the real server.
#include <gmock/gmock.h>

#include <atomic>
#include <string>
#include <vector>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

// Reads one ten-row table under pairs of row limit and rowset size, and compares the size of each
// rowset and the values in it with the expected ones. The cases run once for each set of keywords,
// on a connection of its own. Each case gets a new statement, so no attribute carries over.
SQLRETURN exec(SQLHSTMT stmt, const std::string& sql) {
  return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
}

struct LimitCase {
  SQLULEN maxRows;
  SQLULEN arraySize;
  std::vector<SQLULEN> rowsets;  // the rows of each fetch before the end of the data
};

// No rowset runs past the limit, whatever the rowset size, and a limit is kept in 64 bits.
TEST(RowLimits, NoRowsetRunsPastTheLimit) {
  const std::string table = ownName("L");
  Env env;
  for (const std::string keywords : {"", "CSMBufferSize=8;"}) {
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString() + keywords), SQL_SUCCESS)
        << dbc.message();
    // The other pass reads this same table, so the pass without keywords has to come first.
    if (keywords.empty()) {
      Stmt setup(dbc);
      ASSERT_EQ(exec(setup, "CREATE TABLE " + table + " (n INTEGER)"), SQL_SUCCESS);
      ASSERT_EQ(exec(setup, "INSERT INTO " + table +
                                " VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10)"),
                SQL_SUCCESS);
    }
    const LimitCase cases[] = {
        {5, 4, {4, 1}},
        {3, 7, {3}},
        {8, 4, {4, 4}},
        {0, 4, {4, 4, 2}},
        {(SQLULEN(1) << 32) + 1, 4, {4, 4, 2}},
        {SQLULEN(1) << 32, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const LimitCase& c : cases) {
      SCOPED_TRACE(keywords + " limit " + std::to_string(c.maxRows) + ", rowsets of " +
                   std::to_string(c.arraySize));
      Stmt stmt(dbc);
      SQLINTEGER values[8] = {};
      SQLULEN fetched = 0;
      ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, SQLPOINTER(c.maxRows), 0), SQL_SUCCESS)
          << stmt.message();
      // Cut to 32 bits, 2^32 + 1 would be 1 and stop after one row, but 2^32 would be 0, which is
      // no limit and gives the same ten rows. Only this read tells that case apart.
      SQLULEN kept = 0;
      SQLGetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, &kept, 0, nullptr);
      EXPECT_EQ(kept, c.maxRows);
      ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(c.arraySize), 0),
                SQL_SUCCESS);
      SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
      SQLBindCol(stmt, 1, SQL_C_LONG, values, 0, nullptr);
      ASSERT_EQ(exec(stmt, "SELECT n FROM " + table + " ORDER BY n"), SQL_SUCCESS)
          << stmt.message();
      std::vector<SQLULEN> rowsets;
      // Counts on across rowsets, so a row lost or repeated between two fetches shows.
      SQLINTEGER next = 1;
      SQLRETURN rc;
      // The bound of 20 stops a result that never ends; rc is then still SQL_SUCCESS and fails the
      // check below.
      while ((rc = SQLFetch(stmt)) == SQL_SUCCESS && rowsets.size() < 20) {
        rowsets.push_back(fetched);
        for (SQLULEN r = 0; r < fetched; ++r) EXPECT_EQ(values[r], next++);
      }
      EXPECT_EQ(rc, SQL_NO_DATA) << stmt.message();
      EXPECT_EQ(rowsets, c.rowsets);
    }
  }
}

}  // namespace
}  // namespace zn8::test
