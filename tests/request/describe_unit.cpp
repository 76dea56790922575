// The describe request: it asks only for the descriptions that the statement still lacks.
#include <gmock/gmock.h>

#include "request/driver_connection.h"

namespace zn8 {
namespace {

// Counts the connection's exchanges around CLI_sqlDescribe to show when a description costs a trip
// to the server and when it costs none. SetUp connects and fills the table before each test, so
// that traffic is over before a test reads the counter. The statements are prepared either by the
// base fixture, which asks for no description, or by SQLPrepare, which may leave the prepare
// waiting.
class DescribeRequest : public DriverConnection {
 protected:
  void SetUp() override {
    connect();
    makeTable();
  }

  uint64_t exchanges() const { return dbc->pConHandle->statistics.exchanges; }
};

TEST_F(DescribeRequest, AQueryGetsTheColumnsThatItsPrepareDidNotAskFor) {
  Stmt handle(hdbc);
  cliStmt& stmt = statementOf(handle);
  prepare(stmt, "SELECT n, n * 2 AS twice FROM csmr_rows", StmtType::Select, false);
  ASSERT_FALSE(stmt.pDescribeDD);
  ASSERT_EQ(CLI_sqlDescribe(stmt, stmt.diag), SQL_SUCCESS) << handle.sqlstate();
  ASSERT_TRUE(stmt.pDescribeDD);
  EXPECT_EQ(stmt.pDescribeDD->size(), 2U);

  // Read after the first describe, so that only a second request for the same columns could raise
  // it.
  const uint64_t before = exchanges();
  EXPECT_EQ(CLI_sqlDescribe(stmt, stmt.diag), SQL_SUCCESS);
  EXPECT_EQ(exchanges(), before) << "nothing is asked twice";
}

TEST_F(DescribeRequest, AStatementWithoutMarkersOrColumnsSendsNothing) {
  Stmt handle(hdbc);
  cliStmt& stmt = statementOf(handle);
  prepare(stmt, "INSERT INTO csmr_rows VALUES (5)", StmtType::Insert, false);
  const uint64_t before = exchanges();
  EXPECT_EQ(CLI_sqlDescribe(stmt, stmt.diag), SQL_SUCCESS);
  EXPECT_EQ(exchanges(), before);
}

TEST_F(DescribeRequest, MarkersAreDescribedWhenTheConnectionDescribesParameters) {
  Stmt handle(hdbc);
  cliStmt& stmt = statementOf(handle);
  prepare(stmt, "INSERT INTO csmr_rows VALUES (?)", StmtType::Insert, false);
  // The fixture's prepare sets no marker count, so the one marker of the text is entered by hand.
  stmt.iNumParams = 1;
  dbc->fDescribeParam = true;
  ASSERT_EQ(CLI_sqlDescribe(stmt, stmt.diag), SQL_SUCCESS) << handle.sqlstate();
  ASSERT_TRUE(stmt.pDescribedInputDD);
  EXPECT_EQ(stmt.pDescribedInputDD->size(), 1U);
}

}  // namespace
}  // namespace zn8

namespace zn8 {
namespace {

TEST_F(DescribeRequest, ADeferredPrepareIsSentToBringTheDescription) {
  Stmt handle(hdbc);
  ASSERT_EQ(SQLPrepare(handle, test::sqlText("SELECT n FROM csmr_rows"), SQL_NTS), SQL_SUCCESS)
      << handle.message();
  cliStmt& stmt = statementOf(handle);
  if (!stmt.flState.has(cliStmtState::DefPrep)) GTEST_SKIP() << "the prepare went at once";
  const uint64_t before = exchanges();
  ASSERT_EQ(CLI_sqlDescribe(stmt, stmt.diag), SQL_SUCCESS) << handle.message();
  // One exchange carries both the waiting prepare and the description; a describe sent separately
  // would make it two.
  EXPECT_EQ(exchanges(), before + 1);
  EXPECT_FALSE(stmt.flState.has(cliStmtState::DefPrep));
  ASSERT_TRUE(stmt.pDescribeDD);
  EXPECT_EQ(stmt.pDescribeDD->size(), 1U);
}

}  // namespace
}  // namespace zn8
