// SQLGetTypeInfo: the columns and rows of the type list, per server family, and its refusals.
#include <optional>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using Value = std::optional<std::string>;
using Row = std::vector<Value>;

// Every row, each column read as text through SQLGetData; a null is nullopt.
std::vector<Row> fetchAll(SQLHSTMT stmt) {
  SQLSMALLINT columns = 0;
  EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
  std::vector<Row> rows;
  SQLRETURN rc;
  while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
    Row& row = rows.emplace_back();
    for (SQLUSMALLINT column = 1; column <= columns; ++column) {
      char buffer[256] = "";
      SQLLEN length = 0;
      EXPECT_EQ(SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_SUCCESS);
      row.push_back(length == SQL_NULL_DATA ? Value() : Value(buffer));
    }
  }
  EXPECT_EQ(rc, SQL_NO_DATA);
  return rows;
}

// A connection of an ODBC 3 application unless said otherwise.
struct Connection {
  explicit Connection(const std::string& connectionString, SQLINTEGER version = SQL_OV_ODBC3) {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(intptr_t{version}), 0);
    dbc.emplace(env);
    EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(*dbc, connectionString))) << dbc->message();
  }
  Env env;
  std::optional<Dbc> dbc;
};

[[maybe_unused]] std::vector<std::string> namesOf(const std::vector<Row>& rows) {
  std::vector<std::string> names;
  for (const Row& row : rows) names.push_back(row[0].value_or("null") + " " + row[1].value_or(""));
  return names;
}

TEST(TypeInfo, DerbyListsItsTypes) {
  Connection on(Derby::shared().connectionString());
  Stmt stmt(*on.dbc);
  ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS) << stmt.message();
  const auto rows = fetchAll(stmt);
  for (const Row& row : rows) {
    std::string line;
    for (const Value& v : row) line += v.value_or("NULL") + "|";
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace
}  // namespace zn8::test
