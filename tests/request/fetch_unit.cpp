// The fetch request on a driver connection to the real server: the cursor manager and the bind-out
// together fill bound rowsets, report the rows fetched and mark the rows that the data lacked.
#include <gmock/gmock.h>

#include "request/driver_connection.h"

namespace zn8 {
namespace {

// Calls CLI_sqlFetch with the rowset size, the row count and the status array as plain arguments,
// then checks the bound buffers and what the statement's blocks hold. Each test connects for
// itself, which lets the first one vary the connection options. Where there is a cursor, open
// makes it and bindNumbers binds column 1 to a vector whose length is the rowset size.
class FetchRequestTest : public DriverConnection {};

TEST_F(FetchRequestTest, RowsetsFillTheirBuffersAndTheLastMarksItsMissingRows) {
  // The second pass changes only the CSMBufferSize keyword; the rows must come out the same.
  for (const std::string extra : {"", "CSMBufferSize=8;"}) {
    connect(extra);
    makeTable();
    Stmt handle(hdbc);
    cliStmt& stmt = statementOf(handle);
    open(stmt, "SELECT n FROM csmr_rows ORDER BY n");
    std::vector<SQLINTEGER> numbers(7);
    bindNumbers(handle, numbers);

    std::vector<SQLINTEGER> all;
    // 99 is no row status of ODBC, so an entry that the fetch left unwritten could not pass for
    // SQL_ROW_NOROW.
    std::vector<uint16_t> status(7, 99);
    int64_t fetched = -1;
    SQLRETURN rc = SQL_SUCCESS;
    while ((rc = CLI_sqlFetch(stmt, {FetchType::Next}, 7, &fetched, status.data(), dbc->sqlcaConn,
                              stmt.diag)) == SQL_SUCCESS) {
      // Only the first `fetched` numbers belong to this rowset; behind them a short rowset may
      // leave values of the one before.
      all.insert(all.end(), numbers.begin(), numbers.begin() + fetched);
      if (fetched < 7) {
        // 1000 rows are 142 rowsets of 7 and a last one of 6, which still returns SQL_SUCCESS and
        // marks one row as missing. The end of the data is reported by the fetch after it.
        EXPECT_EQ(fetched, tableRows % 7);
        EXPECT_THAT(std::vector<uint16_t>(status.begin() + fetched, status.end()),
                    testing::Each(SQL_ROW_NOROW));
      }
    }
    EXPECT_EQ(rc, SQL_NO_DATA) << handle.message();
    EXPECT_EQ(fetched, 0);
    ASSERT_EQ(all.size(), size_t(tableRows)) << extra;
    for (int32_t n = 1; n <= tableRows; ++n) ASSERT_EQ(all[n - 1], n);
    EXPECT_TRUE(stmt.flState.has(cliStmtState::Fetched));
    EXPECT_EQ(
        CLI_sqlFetch(stmt, {FetchType::Next}, 7, &fetched, nullptr, dbc->sqlcaConn, stmt.diag),
        SQL_NO_DATA);
    // The next pass connects again on the same handle, which must be disconnected first.
    SQLDisconnect(hdbc);
  }
}

TEST_F(FetchRequestTest, AStatementWithoutACursorHasNothingToFetch) {
  connect();
  Stmt handle(hdbc);
  cliStmt& stmt = statementOf(handle);
  // Starts at -1 so that the check below proves that a failing fetch sets the count to 0.
  int64_t fetched = -1;
  EXPECT_EQ(CLI_sqlFetch(stmt, {FetchType::Next}, 1, &fetched, nullptr, dbc->sqlcaConn, stmt.diag),
            SQL_ERROR);
  EXPECT_EQ(handle.sqlstate(), "24000");
  EXPECT_EQ(fetched, 0);
}

TEST_F(FetchRequestTest, TheLimitOnRowsEndsTheDataAndTheRowCountFollowsIt) {
  connect();
  makeTable();
  Stmt handle(hdbc);
  cliStmt& stmt = statementOf(handle);
  open(stmt, "SELECT n FROM csmr_rows ORDER BY n");
  // The limit is set on the cursor's own block, hence after the open. With rowsets of 4 it gives
  // 4, 4 and 2 rows, and then the loop ends.
  csmSetMaxRows(*stmt.pCCB, 10);
  std::vector<SQLINTEGER> numbers(4);
  bindNumbers(handle, numbers);
  int64_t fetched = 0, total = 0;
  while (SQL_SUCCEEDED(
      CLI_sqlFetch(stmt, {FetchType::Next}, 4, &fetched, nullptr, dbc->sqlcaConn, stmt.diag))) {
    total += fetched;
  }
  EXPECT_EQ(total, 10);
  int64_t count = 0;
  EXPECT_EQ(CLI_sqlQueryRowCount(stmt, stmt.diag, count), SQL_SUCCESS);
  EXPECT_EQ(count, -1) << "a forward cursor does not scroll to learn it";
}

}  // namespace
}  // namespace zn8

namespace zn8 {
namespace {

TEST_F(FetchRequestTest, LobValuesOfAGrowingRowsetAreAllNotedForGetData) {
  connect();
  run("DROP TABLE csmr_lobs");
  run("CREATE TABLE csmr_lobs (n INT, c CLOB(1K))");
  run("INSERT INTO csmr_lobs VALUES (1, 'a'), (2, NULL), (3, 'ccc'), (4, 'dddd')");
  Stmt handle(hdbc);
  cliStmt& stmt = statementOf(handle);
  open(stmt, "SELECT n, c FROM csmr_lobs ORDER BY n");
  std::vector<SQLINTEGER> numbers(3);
  // Only the number is bound; the CLOB in column 2 stays unbound, so its values are noted for a
  // later SQLGetData.
  bindNumbers(handle, numbers);
  int64_t fetched = 0;
  ASSERT_EQ(CLI_sqlFetch(stmt, {FetchType::Next}, 1, &fetched, nullptr, dbc->sqlcaConn, stmt.diag),
            SQL_SUCCESS)
      << handle.message();
  EXPECT_EQ(stmt.dataInfoList.entries.size(), 1U);

  ASSERT_EQ(CLI_sqlFetch(stmt, {FetchType::Next}, 3, &fetched, nullptr, dbc->sqlcaConn, stmt.diag),
            SQL_SUCCESS);
  EXPECT_EQ(fetched, 3);
  EXPECT_THAT(numbers, testing::ElementsAre(2, 3, 4));
  ASSERT_EQ(stmt.dataInfoList.entries.size(), 3U) << "one for each row of the larger rowset";
  ASSERT_TRUE(stmt.pCCB);
  // The arguments are the row within the rowset and the column. This rowset begins at n = 2, so
  // row 1 has the null CLOB and row 3 has 'dddd'. Column 1 is no LOB and has no entry.
  EXPECT_TRUE(csmFindDataInfo(*stmt.pCCB, 1, 2)->bfFlags.has(DataInfoFlag::Empty));
  EXPECT_TRUE(csmFindDataInfo(*stmt.pCCB, 3, 2)->bfFlags.has(DataInfoFlag::HasData));
  EXPECT_EQ(csmFindDataInfo(*stmt.pCCB, 3, 1), nullptr);
}

}  // namespace
}  // namespace zn8
