// The description of result columns that an application gives under SQL_NODESCRIBE.
#include <gmock/gmock.h>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

// The same description is offered twice on one statement, refused and then accepted, before a
// query runs whose only column differs from it in both type and size, so a driver that used it
// would be caught.
TEST(AppColumns, AreTakenOnlyWhenDescribingIsOffAndChangeNothing) {
  const Env env;
  ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0), SQL_SUCCESS);
  const Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString())));
  const Stmt stmt(dbc);
  SQLCHAR name[] = "WIDE";
  EXPECT_EQ(SQLSetColAttributes(stmt, 1, name, SQL_NTS, SQL_CHAR, 40, 0, SQL_NULLABLE), SQL_ERROR);
  EXPECT_EQ(diagnosticsOf(SQL_HANDLE_STMT, stmt).front().sqlstate, "HY010");

  // This call is the only difference between the refused attempt and the next, so it alone
  // accounts for the acceptance.
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_NODESCRIBE, SQLPOINTER(1), 0), SQL_SUCCESS);
  EXPECT_EQ(SQLSetColAttributes(stmt, 1, name, SQL_NTS, SQL_CHAR, 40, 0, SQL_NULLABLE),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("VALUES CAST(7 AS INTEGER)"), SQL_NTS), SQL_SUCCESS);
  SQLSMALLINT type = 0;
  SQLULEN size = 0;
  ASSERT_TRUE(
      SQL_SUCCEEDED(SQLDescribeCol(stmt, 1, nullptr, 0, nullptr, &type, &size, nullptr, nullptr)));
  EXPECT_EQ(type, SQL_INTEGER);  // the server's description, not the application's
  // Ten decimal digits is the column size of an INTEGER; the application had given 40.
  EXPECT_EQ(size, 10U);
}

}  // namespace
}  // namespace zn8::test
