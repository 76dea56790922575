// A result read as a client library reads it, nothing bound and each column by SQLGetData after
// each SQLFetch, gives every row's values where its leading columns of a fixed length, some of
// them nullable and of several sizes, hold a NULL in any place or none.
#include <gmock/gmock.h>

#include <sstream>
#include <string>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

constexpr int resultRows = 40;
// Five leading columns of a fixed length, then a text and a number after it.
constexpr SQLUSMALLINT columnCount = 7;

// Row `id` holds NULL in its (id % 6)th nullable column (none where that is 0 or 5), and in both
// its first and its fourth where id is a multiple of 11.
ResultSet fixedLeadingRows() {
  ResultSet result{.columns = {{"ID", WireType::Integer, 0, 0, /*nullable=*/false},
                               {"S", WireType::Smallint},
                               {"B", WireType::Bigint},
                               {"K", WireType::Integer, 0, 0, /*nullable=*/false},
                               {"F", WireType::Double},
                               {"V", WireType::Varchar, 20},
                               {"N", WireType::Integer}}};
  for (int64_t id = 1; id <= resultRows; ++id) {
    Row row{id, id * 3, id * 1000003, -id, double(id) / 4, "row " + std::to_string(id), id * 7};
    const int64_t place = id % 6;
    if (place == 1) row[1] = null;
    if (place == 2) row[2] = null;
    if (place == 3) row[4] = null;
    if (place == 4) row[6] = null;
    if (id % 11 == 0) row[1] = row[4] = null;
    result.rows.push_back(row);
  }
  return result;
}

// What row `id` should read as, one column after another.
std::string expectedRow(int64_t id) {
  const auto shown = [&](bool isNull, const std::string& value) {
    return isNull ? std::string("NULL") : value;
  };
  const int64_t place = id % 6;
  const bool both = id % 11 == 0;
  std::ostringstream text;
  text << id << " " << shown(place == 1 || both, std::to_string(id * 3)) << " "
       << shown(place == 2, std::to_string(id * 1000003)) << " " << -id << " "
       << shown(place == 3 || both, std::to_string(double(id) / 4)) << " row " << id << " "
       << shown(place == 4, std::to_string(id * 7));
  return text.str();
}

TEST(NotedRows, FixedLeadingColumnsReadByGetDataKeepTheirPlacesAroundNulls) {
  ScriptedServer server;
  server.on("FROM fixed", {.query = fixedLeadingRows()});
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  Stmt stmt(dbc);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT id, s, b, k, f, v, n FROM fixed"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  for (int64_t id = 1; id <= resultRows; ++id) {
    SCOPED_TRACE(id);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    std::ostringstream got;
    for (SQLUSMALLINT column = 1; column <= columnCount; ++column) {
      if (column > 1) got << " ";
      SQLLEN length = 0;
      SQLRETURN rc = SQL_ERROR;
      if (column == 5) {
        double number = 0;
        rc = SQLGetData(stmt, column, SQL_C_DOUBLE, &number, 0, &length);
        if (length != SQL_NULL_DATA) got << std::to_string(number);
      } else if (column == 6) {
        SQLWCHAR text[32] = {};
        rc = SQLGetData(stmt, column, SQL_C_WCHAR, text, sizeof text, &length);
        for (const SQLWCHAR* unit = text; *unit != 0; ++unit) got << char(*unit);
      } else {
        SQLBIGINT number = 0;
        rc = SQLGetData(stmt, column, SQL_C_SBIGINT, &number, 0, &length);
        if (length != SQL_NULL_DATA) got << number;
      }
      EXPECT_EQ(rc, SQL_SUCCESS) << "column " << column << ": " << stmt.message();
      if (length == SQL_NULL_DATA) got << "NULL";
      // A text handed out whole has nothing more to give in the same row.
      if (column == 6) {
        SQLWCHAR again[32] = {};
        EXPECT_EQ(SQLGetData(stmt, column, SQL_C_WCHAR, again, sizeof again, &length), SQL_NO_DATA);
      }
    }
    EXPECT_EQ(got.str(), expectedRow(id));
  }
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

}  // namespace
}  // namespace zn8::test
