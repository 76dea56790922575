// SQLGetTypeInfo for a JDBC application, which the exports cannot make: its DISTINCT row.
#include <gmock/gmock.h>

#include "api/handle_table.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

// Reads from the current position until SQLFetch returns anything but SQL_SUCCESS. Each row
// becomes its name and type code, with " null" added when COLUMN_SIZE is null, as in "DISTINCT
// 2001 null".
std::vector<std::string> typeNames(SQLHSTMT stmt) {
  std::vector<std::string> names;
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    char name[130] = "";
    SQLSMALLINT type = 0;
    SQLLEN size = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, name, sizeof name, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_SSHORT, &type, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLGetData(stmt, 3, SQL_C_SLONG, &size, 0, &size), SQL_SUCCESS);
    names.push_back(name + (" " + std::to_string(type)) + (size == SQL_NULL_DATA ? " null" : ""));
  }
  return names;
}

TEST(TypeInfoJdbc, DistinctTypesHaveARowOfTheirOwn) {
  ScriptedServer server;
  Env env;
  Dbc hDbc(env);
  ASSERT_EQ(driverConnect(hDbc, server.connectionString()), SQL_SUCCESS) << hDbc.message();
  // Set on the driver's own connection object, and before SQLGetTypeInfo: code 2001 is refused
  // with HY004 for an ODBC application.
  findConnection(valueOf(hDbc))->pEnvInfo->sAppType = AppType::Jdbc;
  Stmt stmt(hDbc);
  ASSERT_EQ(SQLGetTypeInfo(stmt, 2001), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(typeNames(stmt), testing::ElementsAre("DISTINCT 2001 null"));
  // The cursor has to be closed first, since SQLGetTypeInfo on an open one fails with 24000.
  ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS) << stmt.message();
  // The list runs in the order of the type codes, so 2001 comes last.
  EXPECT_EQ(typeNames(stmt).back(), "DISTINCT 2001 null");
}

}  // namespace
}  // namespace zn8::test
