// SQL_ATTR_PARC_BATCH keeps the rows that each set of a non-atomic array changed.
#include <gmock/gmock.h>
#include <unistd.h>

#include "api/handle_table.h"
#include "blocks/handles.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

// Counts the rows that each parameter set of an array UPDATE changed by reading pRowCounts in the
// driver's own statement block, beside the ODBC calls that fill it. The block is reached from the
// application's handles through the connection's number and then the statement's, so the test
// needs both the exports and the driver's inner headers.
SQLRETURN exec(SQLHSTMT on, const std::string& sql) {
  return SQLExecDirect(on, sqlText(sql), SQL_NTS);
}

TEST(RowCountsPerSet, EachSetOfANonAtomicArrayKeepsTheRowsItChanged) {
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  cliDbc* connection = findConnection(connectionNumber(SQL_HANDLE_DBC, dbc));
  ASSERT_TRUE(connection);
  const std::string table = "R" + std::to_string(::getpid());
  Stmt stmt(dbc);
  ASSERT_EQ(exec(stmt, "CREATE TABLE " + table + " (k INTEGER, v INTEGER)"), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(exec(stmt, "INSERT INTO " + table + " VALUES (1, 0), (2, 0), (2, 0), (3, 0)"),
            SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_PARC_BATCH, reinterpret_cast<SQLPOINTER>(1), 0),
            SQL_SUCCESS)
      << dbc.message();

  Stmt update(dbc);
  // The table holds key 2 twice, key 1 once and key 9 not at all, so the three sets change 2, 0
  // and 1 rows.
  SQLINTEGER keys[3] = {2, 9, 1};
  ASSERT_EQ(
      SQLSetStmtAttr(update, SQL_ATTR_PARAMOPT_ATOMIC, reinterpret_cast<SQLPOINTER>(SQL_FALSE), 0),
      SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(update, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(update, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys, 0,
                             nullptr),
            SQL_SUCCESS);
  EXPECT_TRUE(SQL_SUCCEEDED(exec(update, "UPDATE " + table + " SET v = 1 WHERE k = ?")))
      << update.message();
  // A reference, so the check after the second execute sees the same block as it stands then, and
  // would find counts left over from the array.
  const cliStmt& worked = *CLI_dstLookupStmt(*connection, valueOf(update));
  EXPECT_THAT(worked.pRowCounts, ::testing::ElementsAre(2u, 0u, 1u));

  // A single set keeps none.
  ASSERT_EQ(SQLSetStmtAttr(update, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0),
            SQL_SUCCESS);
  EXPECT_TRUE(SQL_SUCCEEDED(exec(update, "UPDATE " + table + " SET v = 2 WHERE k = ?")))
      << update.message();
  EXPECT_THAT(worked.pRowCounts, ::testing::IsEmpty());
  exec(stmt, "DROP TABLE " + table);
}

}  // namespace
}  // namespace zn8::test
