// Statement attributes that the real server's connection can't switch on by itself.
#include "api/handle_table.h"
#include "conn/server.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

// Derby announces no scrollable cursors, so bookmarks are allowed here by hand. The driver makes
// the bookmarks: a row's number, as column 0 of a static cursor gives it.
TEST(Bookmarks, TheBookmarkOfTheCurrentRowIsItsNumber) {
  Env env;
  Dbc hDbc(env);
  ASSERT_EQ(driverConnect(hDbc, Derby::shared().connectionString()), SQL_SUCCESS);
  findConnection(valueOf(hDbc))->cliCapability.set(Capability::ScrollStatic);
  const Stmt stmt(hDbc);
  const auto bookmark = [&](SQLINTEGER* length = nullptr) {
    SQLINTEGER value = -1;
    const SQLRETURN rc = SQLGetStmtAttr(stmt, SQL_GET_BOOKMARK, &value, SQL_IS_INTEGER, length);
    return SQL_SUCCEEDED(rc) ? std::to_string(value) : stmt.sqlstate();
  };
  const auto query = "SELECT tablename FROM sys.systables";

  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQLPOINTER(SQL_UB_ON), 0), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLExecDirect(stmt, sqlText(query), SQL_NTS), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(bookmark(), "HY109");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  SQLINTEGER length = 0;
  EXPECT_EQ(bookmark(&length), "3");
  EXPECT_EQ(length, 4);
  SQLFreeStmt(stmt, SQL_CLOSE);

  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQLPOINTER(SQL_UB_OFF), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText(query), SQL_NTS), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(bookmark(), "HY011");
}

}  // namespace
}  // namespace zn8::test
