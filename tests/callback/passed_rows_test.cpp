// A fetch with nothing bound only passes over the row's values, to find where the next row
// begins; its leading values of a fixed length are passed over at once where none of them is
// null. Each row here is reached past the rows before it, fetched unread, and then read whole by
// SQLGetData: a row passed over by a wrong length shows in the row after it.
#include <gmock/gmock.h>

#include <vector>

#include "support/tables.h"

namespace zn8::test {
namespace {

// The rows in key order, a value a column as SQLGetData gives it in text, "null" for a null: a
// null in each place of the leading numbers, in the text and after it, and a row of nulls.
const std::vector<std::vector<std::string>> rows = {
    {"1", "10", "100", "1", "one", "1000"},    {"2", "null", "200", "2", "two", "2000"},
    {"3", "30", "null", "3", "three", "3000"}, {"4", "40", "400", "null", "null", "4000"},
    {"5", "50", "500", "5", "five", "null"},   {"6", "null", "null", "null", "null", "null"},
    {"7", "70", "700", "7", "", "7000"},       {"8", "80", "800", "8", "eight", "8000"},
};
const char* const columnNames[] = {"k", "a", "b", "c", "v", "d"};

class PassedRows : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    table = createOwnTable("PASSED",
                           "k INT NOT NULL, a INT, b BIGINT, c SMALLINT, v VARCHAR(10), d INT",
                           "(1, 10, 100, 1, 'one', 1000), (2, NULL, 200, 2, 'two', 2000),"
                           " (3, 30, NULL, 3, 'three', 3000), (4, 40, 400, NULL, NULL, 4000),"
                           " (5, 50, 500, 5, 'five', NULL), (6, NULL, NULL, NULL, NULL, NULL),"
                           " (7, 70, 700, 7, '', 7000), (8, 80, 800, 8, 'eight', 8000)");
  }

  // The values of the row numbered `number` from 1 of the query of `columns` (indexes into a row
  // of `rows`), reached by fetching the rows before it unread. A connection of its own, whose
  // first cursor plans its columns afresh.
  static std::vector<std::string> rowReached(const std::vector<size_t>& columns, size_t number) {
    Env env;
    Dbc dbc(env);
    if (driverConnect(dbc, Derby::shared().connectionString()) != SQL_SUCCESS)
      return {"connect failed: " + dbc.message()};
    Stmt stmt(dbc);
    std::string list;
    for (const size_t column : columns)
      list += (list.empty() ? "" : ", ") + std::string(columnNames[column]);
    if (SQLExecDirect(stmt, sqlText("SELECT " + list + " FROM " + table + " ORDER BY k"),
                      SQL_NTS) != SQL_SUCCESS)
      return {"execute failed: " + stmt.message()};
    for (size_t fetched = 0; fetched < number; ++fetched) {
      if (const SQLRETURN rc = SQLFetch(stmt); rc != SQL_SUCCESS)
        return {"fetch " + std::to_string(rc) + " at row " + std::to_string(fetched + 1)};
    }
    std::vector<std::string> values;
    for (SQLUSMALLINT column = 1; column <= columns.size(); ++column) {
      char text[40] = {};
      SQLLEN length = 0;
      if (SQLGetData(stmt, column, SQL_C_CHAR, text, sizeof text, &length) != SQL_SUCCESS)
        return {"SQLGetData failed: " + stmt.message()};
      values.push_back(length == SQL_NULL_DATA ? "null" : std::string(text, size_t(length)));
    }
    return values;
  }

  static inline std::string table;
};

TEST_F(PassedRows, EachRowReachedPastUnreadRowsReadsWhole) {
  const std::vector<std::vector<size_t>> queries = {
      {0, 1, 2, 3, 4, 5},  // leading numbers, one of them never null, then a text
      {1, 2, 3, 5},        // numbers alone, every one of them nullable
      {4, 1, 0},           // a text first: no leading numbers
  };
  for (const std::vector<size_t>& columns : queries) {
    for (size_t number = 1; number <= rows.size(); ++number) {
      std::vector<std::string> expected;
      for (const size_t column : columns) expected.push_back(rows[number - 1][column]);
      EXPECT_EQ(rowReached(columns, number), expected)
          << "row " << number << " of the columns starting " << columnNames[columns[0]];
    }
  }
}

}  // namespace
}  // namespace zn8::test
