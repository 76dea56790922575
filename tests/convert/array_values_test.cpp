// The values of an array insert that every row of it converts alike: decimals given as text and
// timestamps given as structures, sent to the real server and read back as it stored them, row by
// row, for applications of several code pages.
#include <gmock/gmock.h>

#include <cstring>

#include "support/app_code_page.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

// Sends rows of decimals and timestamps as one parameter array, then compares each row's status
// and the server's text with what the row's entry expects. The insert helper turns the rows into
// column buffers and returns one outcome per row plus one for the call; the stored helper reads
// the same keys back over a second connection. Both tests share one table, so they stay apart by
// key range alone. This width is the distance between two rows' texts in a column buffer; the
// longest text, 33 characters, fits with its terminator.
constexpr SQLLEN textWidth = 48;

// A small of "null" is sent as SQL NULL, not as text. Only small has this meaning.
struct Row {
  std::string small;  // DECIMAL(15,2), as the application's text (with its terminator, if any)
  std::string large;  // DECIMAL(31,5)
  // The fraction is in nanoseconds, so 123456000 is read back as .123456.
  SQL_TIMESTAMP_STRUCT stamp;
  // What the server holds, column by column; for a value that is refused, its SQLSTATE.
  std::string stored;
};

// Expected texts carry the column's full scale, so "7." becomes 7.00000, but a timestamp's
// fraction loses its trailing zeros down to one digit. The text with an embedded terminator must
// end there: 42, with the junk ignored although the length covers it.
const std::vector<Row> storedRows = {
    {"0", "0", {2024, 1, 2, 3, 4, 5, 123456000}, "0.00|0.00000|2024-01-02 03:04:05.123456"},
    {"-1234567890123.45",
     "12345678901234567890123456.12345",
     {1, 1, 1, 0, 0, 0, 0},
     "-1234567890123.45|12345678901234567890123456.12345|0001-01-01 00:00:00.0"},
    {"9999999999999.99",
     "-99999999999999999999999999.99999",
     {9999, 12, 31, 23, 59, 59, 999999000},
     "9999999999999.99|-99999999999999999999999999.99999|9999-12-31 23:59:59.999999"},
    {"-.05",
     "-0.00001",
     {2000, 2, 29, 12, 0, 0, 1000},
     "-0.05|-0.00001|2000-02-29 12:00:00.000001"},
    {"00012.5  ", "000.5", {1970, 1, 1, 0, 0, 0, 0}, "12.50|0.50000|1970-01-01 00:00:00.0"},
    {std::string("42\0junk", 7),
     "7.",
     {2026, 12, 30, 7, 30, 0, 500000000},
     "42.00|7.00000|2026-12-30 07:30:00.5"},
    // A sign of plus and a negative zero are the general reader's.
    {"-0.00", "1.23456", {2026, 6, 15, 8, 9, 10, 0}, "0.00|1.23456|2026-06-15 08:09:10.0"},
    {"+1", "+.5", {2026, 1, 1, 0, 0, 0, 0}, "1.00|0.50000|2026-01-01 00:00:00.0"},
    {"null", "-7", {2026, 1, 1, 0, 0, 0, 0}, "null|-7.00000|2026-01-01 00:00:00.0"},
};

// Each stops the array that it is the second row of, before anything is sent.
const std::vector<Row> refusedRows = {
    {"12345678901234.5", "1", {2026, 1, 1, 0, 0, 0, 0}, "22003"},
    {"1", "123456789012345678901234567", {2026, 1, 1, 0, 0, 0, 0}, "22003"},
    {"1", "1 2", {2026, 1, 1, 0, 0, 0, 0}, "22018"},
    {"1", "1.234567", {2026, 1, 1, 0, 0, 0, 0}, "22001"},
    {"1", "1", {2001, 2, 29, 0, 0, 0, 0}, "22007"},
    {"1", "1", {2001, 13, 1, 0, 0, 0, 0}, "22007"},
    {"1", "1", {2001, 1, 1, 0, 0, 0, 1000000000}, "22007"},
    // The server's field holds microseconds.
    {"1", "1", {2001, 1, 1, 0, 0, 0, 999}, "22008"},
    {"1", "1", {9999, 12, 31, 23, 59, 59, 999999999}, "22008"},
};

// Holds the table for the whole suite. A new test needs keys outside 100 to 399 and 1000 to 1099.
class ArrayValues : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    table = createOwnTable("AV", "k INT, small DECIMAL(15,2), large DECIMAL(31,5), ts TIMESTAMP");
  }

  static SQLRETURN exec(SQLHSTMT on, const std::string& sql) {
    return SQLExecDirect(on, sqlText(sql), SQL_NTS);
  }

  // Inserts the rows as one array under keys from `firstKey`; each row's status and the SQLSTATE
  // of its record, by the record's row number.
  static std::vector<std::string> insert(SQLHDBC dbc, int firstKey, const std::vector<Row>& rows) {
    const SQLULEN rowCount = rows.size();
    // The statement keeps only the addresses of these buffers until it executes, so none may be
    // resized or destroyed before then.
    std::vector<SQLINTEGER> keys(rowCount);
    // Zero-filled, which supplies the terminator that the copies below leave out.
    std::vector<char> small(rowCount * textWidth), large(rowCount * textWidth);
    std::vector<SQLLEN> smallLengths(rowCount), largeLengths(rowCount);
    std::vector<SQL_TIMESTAMP_STRUCT> stamps(rowCount);
    for (size_t row = 0; row < rowCount; ++row) {
      keys[row] = firstKey + SQLINTEGER(row);
      // Copies by size, not as a C string, so bytes after an embedded terminator reach the driver
      // too.
      std::memcpy(&small[row * textWidth], rows[row].small.data(), rows[row].small.size());
      std::memcpy(&large[row * textWidth], rows[row].large.data(), rows[row].large.size());
      // A text with a terminator of its own is given with its length; the rest as C strings.
      smallLengths[row] = rows[row].small == "null" ? SQL_NULL_DATA
                          : rows[row].small.find('\0') == std::string::npos
                              ? SQL_NTS
                              : SQLLEN(rows[row].small.size());
      largeLengths[row] = SQL_NTS;
      stamps[row] = rows[row].stamp;
    }
    Stmt stmt(dbc);
    std::vector<SQLUSMALLINT> statuses(rowCount);
    SQLULEN processed = 0;
    // The row count travels as the pointer's value, not as an address to read it from.
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(rowCount), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses.data(), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys.data(), 0,
                     nullptr);
    // Binding is by column, ODBC's default: row n's text starts at n * textWidth, matching the
    // copies above.
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 15, 2, small.data(),
                     textWidth, smallLengths.data());
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 31, 5, large.data(),
                     textWidth, largeLengths.data());
    // 26 characters with 6 fraction digits, so microseconds: a fraction of 999 nanoseconds can't
    // be carried and is expected back as 22008.
    SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 26, 6,
                     stamps.data(), 0, nullptr);
    const SQLRETURN rc = exec(stmt, "INSERT INTO " + table + " VALUES (?, ?, ?, ?)");
    // Holds for refused arrays too: the count covers the rows examined, not the rows stored.
    EXPECT_EQ(processed, rowCount);
    std::vector<std::string> outcomes(rowCount);
    for (size_t row = 0; row < rowCount; ++row) {
      outcomes[row] = statuses[row] == SQL_PARAM_SUCCESS  ? "stored"
                      : statuses[row] == SQL_PARAM_ERROR  ? "error"
                      : statuses[row] == SQL_PARAM_UNUSED ? "unused"
                                                          : std::to_string(statuses[row]);
    }
    // One element more than there are rows; callers must take it off or match it separately.
    outcomes.push_back(SQL_SUCCEEDED(rc) ? "done" : "failed");
    // Records count from 1, and the loop ends when the next one doesn't exist.
    for (SQLSMALLINT record = 1;; ++record) {
      SQLCHAR state[6] = {};
      SQLLEN rowNumber = 0;
      if (!SQL_SUCCEEDED(
              SQLGetDiagRec(SQL_HANDLE_STMT, stmt, record, state, nullptr, nullptr, 0, nullptr)))
        break;
      SQLGetDiagField(SQL_HANDLE_STMT, stmt, record, SQL_DIAG_ROW_NUMBER, &rowNumber, 0, nullptr);
      // Row numbers are 1-based, and ODBC uses negative ones for records that belong to no row;
      // those are left out. A record 22003 for row 2 turns outcomes[1] into "error 22003".
      if (rowNumber >= 1 && SQLULEN(rowNumber) <= rowCount)
        outcomes[size_t(rowNumber - 1)] += std::string(" ") + reinterpret_cast<char*>(state);
    }
    return outcomes;
  }

  // What the server holds under each key, read on a connection of its own.
  static std::vector<std::string> stored(int firstKey, size_t rowCount) {
    Env env;
    Dbc dbc(env);
    EXPECT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt stmt(dbc);
    // A key without a row keeps this text, which is how a test sees that nothing was stored.
    std::vector<std::string> texts(rowCount, "absent");
    // The cast to CHAR pads with blanks, hence the TRIM.
    EXPECT_EQ(exec(stmt,
                   "SELECT k, TRIM(CAST(small AS CHAR(40))), TRIM(CAST(large AS CHAR(40))),"
                   " TRIM(CAST(ts AS CHAR(30))) FROM " +
                       table + " WHERE k >= " + std::to_string(firstKey) + " AND k < " +
                       std::to_string(firstKey + int(rowCount))),
              SQL_SUCCESS)
        << stmt.message();
    SQLINTEGER key = 0;
    char columns[3][48] = {};
    SQLLEN lengths[3] = {};
    SQLBindCol(stmt, 1, SQL_C_SLONG, &key, 0, nullptr);
    // Result column 1 is the key, so buffer 0 belongs to result column 2.
    for (SQLUSMALLINT column = 0; column < 3; ++column)
      SQLBindCol(stmt, column + 2, SQL_C_CHAR, columns[column], sizeof columns[column],
                 &lengths[column]);
    // Reads the bound buffers when called, so it gives the row fetched last.
    const auto text = [&](size_t column) {
      return lengths[column] == SQL_NULL_DATA ? std::string("null") : std::string(columns[column]);
    };
    // The query sets no order, so each row is placed by its key.
    while (SQL_SUCCEEDED(SQLFetch(stmt)))
      texts[size_t(key - firstKey)] = text(0) + "|" + text(1) + "|" + text(2);
    return texts;
  }

  static inline std::string table;
};

TEST_F(ArrayValues, DecimalTextAndTimestampStructuresAreStoredExactlyInEveryCodePage) {
  int firstKey = 0;
  // The null pointer is the plain UTF-8 run, without an application code page.
  for (const AppCodePage* page : {static_cast<const AppCodePage*>(nullptr), &latin1, &shiftJis}) {
    // Declared before the connection, so it is destroyed after it and the code page covers the
    // connection's whole life.
    std::optional<AsApplicationOf> application;
    if (page) {
      application.emplace(*page);
      // A code page that can't be set up here is skipped, not failed.
      if (!application->active()) continue;
    }
    SCOPED_TRACE(page ? page->name : "UTF-8");
    // Nine rows fit well within a step of 100, so no pass reads another's rows.
    firstKey += 100;
    Env env;
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    std::vector<std::string> outcomes = insert(dbc, firstKey, storedRows);
    EXPECT_EQ(outcomes.back(), "done");
    // The call's own outcome goes first, since the rest must all be "stored".
    outcomes.pop_back();
    EXPECT_THAT(outcomes, testing::Each("stored"));
    std::vector<std::string> expected;
    for (const Row& row : storedRows) expected.push_back(row.stored);
    EXPECT_EQ(stored(firstKey, storedRows.size()), expected);
  }
}

TEST_F(ArrayValues, AValueThatIsRefusedStopsItsArrayWithItsRowsRecord) {
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  // Starts above the other test's keys, so the two can run in either order.
  int firstKey = 1000;
  for (const Row& refused : refusedRows) {
    SCOPED_TRACE(refused.small + ", " + refused.large + ", " + std::to_string(refused.stamp.year));
    firstKey += 10;
    // The refused row sits between two good ones, to show what happens to rows on both sides of
    // it.
    const std::vector<std::string> outcomes =
        insert(dbc, firstKey, {storedRows[0], refused, storedRows[1]});
    // Even the good first row is "unused": the whole array is checked before a row goes out.
    EXPECT_THAT(outcomes,
                testing::ElementsAre("unused", "error " + refused.stored, "unused", "failed"));
    EXPECT_THAT(stored(firstKey, 3), testing::Each("absent"));
  }
}

}  // namespace
}  // namespace zn8::test
