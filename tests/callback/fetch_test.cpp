// Fetched values through the exports on the real server: bound rowsets with NULLs, truncation,
// wide and binary text and row statuses, and SQLGetData in any column order, the same to the byte
// when the cursor cuts its data into buffers of 8 bytes.
#include <gmock/gmock.h>

#include <atomic>
#include <cstring>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

constexpr SQLULEN rowset = 3;

// What one connection saw of the table.
struct Seen {
  SQLULEN rows = 0;
  std::array<SQLUSMALLINT, rowset> statuses{};
  std::array<char, 6 * rowset> names{};
  std::array<SQLWCHAR, 4 * rowset> wide{};
  std::array<SQLINTEGER, rowset> numbers{};
  std::array<char, 5 * rowset> hex{};
  std::array<uint8_t, 3 * rowset> bytes{};
  std::array<SQLLEN, 5 * rowset> lengths{};
  std::vector<std::string> diagnostics;
  std::string byGetData;  // the first row's columns, backwards

  bool operator==(const Seen&) const = default;
};

class Fetched : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The rows' text is written in UTF-8, as an application of UTF-8 gives it.
    const CodePageVariable utf8{"1208"};
    Env env;
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    Stmt stmt(dbc);
    table = ownName("OUT");
    ASSERT_EQ(exec(stmt, "CREATE TABLE " + table +
                             " (k INT, name VARCHAR(20), n INT, b VARCHAR(4) FOR BIT DATA)"),
              SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(exec(stmt, "INSERT INTO " + table +
                             " VALUES (1, 'h\xC3\xA9', 7, X'01AB'), "
                             "(2, 'a longer name', NULL, X'FF00FF'), (3, NULL, -9, NULL)"),
              SQL_SUCCESS)
        << stmt.message();
  }

  static SQLRETURN exec(SQLHSTMT on, const std::string& sql) {
    return SQLExecDirect(on, sqlText(sql), SQL_NTS);
  }

  static Seen fetchAll(const std::string& keywords) {
    Env env;
    Dbc dbc(env);
    EXPECT_EQ(driverConnect(dbc, Derby::shared().connectionString() + keywords), SQL_SUCCESS)
        << dbc.message();
    Stmt stmt(dbc);
    Seen seen;
    SQLLEN* lengths = seen.lengths.data();
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rowset), 0);
    std::array<SQLUSMALLINT, rowset> statuses{};
    SQLULEN rows = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses.data(), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &rows, 0);
    SQLBindCol(stmt, 1, SQL_C_CHAR, seen.names.data(), 6, lengths);
    SQLBindCol(stmt, 2, SQL_C_WCHAR, seen.wide.data(), 8, lengths + rowset);
    SQLBindCol(stmt, 3, SQL_C_LONG, seen.numbers.data(), 4, lengths + 2 * rowset);
    SQLBindCol(stmt, 4, SQL_C_CHAR, seen.hex.data(), 5, lengths + 3 * rowset);
    SQLBindCol(stmt, 5, SQL_C_BINARY, seen.bytes.data(), 3, lengths + 4 * rowset);
    EXPECT_EQ(exec(stmt, "SELECT name, name, n, b, b FROM " + table + " ORDER BY k"), SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO) << stmt.message();
    seen.statuses = statuses;
    seen.rows = rows;
    for (const Diagnostic& record : diagnosticsOf(SQL_HANDLE_STMT, stmt))
      seen.diagnostics.push_back(record.sqlstate);

    // The first row of the rowset, read again column by column from the end.
    for (SQLUSMALLINT column = 5; column >= 1; --column) {
      char text[16] = {};
      SQLLEN length = 0;
      const SQLSMALLINT type = column == 3 ? SQL_C_LONG : SQL_C_CHAR;
      const SQLRETURN rc = SQLGetData(stmt, column, type, text, sizeof text, &length);
      if (type == SQL_C_LONG) std::snprintf(text, sizeof text, "%d", *reinterpret_cast<int*>(text));
      seen.byGetData += std::to_string(rc) + ":" + std::to_string(length) + ":" + text + " ";
    }
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    return seen;
  }

  static inline std::string table;
};

TEST_F(Fetched, ARowsetArrivesWithNullsTruncationWideTextAndStatuses) {
  const CodePageVariable utf8{"1208"};
  const Seen seen = fetchAll("");
  EXPECT_EQ(seen.rows, rowset);
  EXPECT_THAT(seen.statuses,
              ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_SUCCESS_WITH_INFO, SQL_ROW_SUCCESS));
  EXPECT_STREQ(seen.names.data(), "h\xC3\xA9");
  EXPECT_STREQ(seen.names.data() + 6, "a lon");
  EXPECT_EQ(seen.wide[0], u'h');
  EXPECT_EQ(seen.wide[1], u'\u00E9');
  EXPECT_EQ(seen.wide[2], 0);
  EXPECT_THAT(seen.numbers, ElementsAre(7, 0, -9));
  EXPECT_STREQ(seen.hex.data(), "01AB");
  EXPECT_STREQ(seen.hex.data() + 5, "FF00");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(seen.bytes.data()), 6),
            "\x01\xAB\0\xFF\0\xFF"s);
  EXPECT_THAT(seen.lengths, ElementsAre(3, 13, SQL_NULL_DATA,   // name
                                        4, 26, SQL_NULL_DATA,   // wide name
                                        4, SQL_NULL_DATA, 4,    // n
                                        4, 6, SQL_NULL_DATA,    // b as hex
                                        2, 3, SQL_NULL_DATA));  // b as bytes
  EXPECT_THAT(seen.diagnostics, ElementsAre("01004", "01004", "01004"));
  EXPECT_EQ(seen.byGetData, "0:4:01AB 0:4:01AB 0:4:7 0:3:h\xC3\xA9 0:3:h\xC3\xA9 ");
}

TEST_F(Fetched, ValuesCutIntoBuffersOfEightBytesArriveTheSame) {
  EXPECT_TRUE(fetchAll("") == fetchAll("CSMBufferSize=8;"));
}

}  // namespace
}  // namespace zn8::test
