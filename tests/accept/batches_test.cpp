// Batches on the real server: a query run with an array of parameter sets gives one result set a
// set, which SQLMoreResults walks, as the driver's own information says.
#include <gmock/gmock.h>

#include <atomic>
#include <string>
#include <vector>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

SQLRETURN exec(SQLHSTMT stmt, const std::string& sql) {
  return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
}

TEST(Batches, AQueryWithAParameterArrayGivesOneResultSetASet) {
  const std::string table = ownName("B");
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  SQLUINTEGER selects = 0;
  ASSERT_EQ(SQLGetInfo(dbc, SQL_PARAM_ARRAY_SELECTS, &selects, sizeof selects, nullptr),
            SQL_SUCCESS);
  if (selects != SQL_PAS_BATCH) GTEST_SKIP() << "the driver does not claim batches of queries";

  Stmt stmt(dbc);
  ASSERT_EQ(exec(stmt, "CREATE TABLE " + table + " (id INTEGER, grp INTEGER)"), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(exec(stmt, "INSERT INTO " + table + " VALUES (1, 1), (2, 2), (3, 2), (4, 3)"),
            SQL_SUCCESS);

  SQLINTEGER groups[3] = {2, 9, 1};
  SQLUSMALLINT statuses[3] = {};
  SQLULEN processed = 0;
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(3), 0), SQL_SUCCESS);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
  ASSERT_EQ(
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, groups, 0, nullptr),
      SQL_SUCCESS);
  const SQLRETURN rc = exec(stmt, "SELECT id FROM " + table + " WHERE grp = ? ORDER BY id");
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
  // Each set is opened when its result set is asked for, so the count grows with them.
  EXPECT_EQ(processed, 1u);

  std::vector<std::vector<SQLINTEGER>> results;
  SQLRETURN more = SQL_SUCCESS;
  while (more == SQL_SUCCESS && results.size() < 5) {
    std::vector<SQLINTEGER> ids;
    SQLINTEGER id = 0;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
      SQLGetData(stmt, 1, SQL_C_LONG, &id, 0, nullptr);
      ids.push_back(id);
    }
    results.push_back(ids);
    more = SQLMoreResults(stmt);
  }
  EXPECT_EQ(more, SQL_NO_DATA) << stmt.message();
  EXPECT_EQ(results, (std::vector<std::vector<SQLINTEGER>>{{2, 3}, {}, {1}}));
  EXPECT_EQ(processed, 3u);
  // The statement runs the next query at once.
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(1), 0), SQL_SUCCESS);
  EXPECT_EQ(exec(stmt, "SELECT id FROM " + table + " WHERE grp = ?"), SQL_SUCCESS)
      << stmt.message();
}

}  // namespace
}  // namespace zn8::test
