// Numbers, dates and times fetched from the real server into the C types that an application asks
// for, with their lengths and SQLSTATEs.
#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;

// Copies the number's memory as it lies, so an expected value can be compared byte for byte with a
// fetched buffer. The template type fixes the width: `bytesOf<int16_t>(-123)` gives two bytes,
// while a plain `-123` would be an int and give four.
template <class Number>
std::string bytesOf(Number number) {
  std::string bytes(sizeof number, '\0');
  std::memcpy(bytes.data(), &number, sizeof number);
  return bytes;
}

// What one fetch left behind. `bytes` is the whole buffer, including the fill the driver did not
// overwrite, so tests compare only a prefix of it.
struct Got {
  SQLRETURN rc;
  std::string sqlstate;
  std::string bytes;
  SQLLEN length;
};

class FetchConversions : public testing::Test {
 protected:
  // The application declares ODBC 3 behaviour before it connects, since that choice governs which
  // SQLSTATEs and date type codes are used.
  void SetUp() override {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  }

  // Column `column` of the one row of `values`, as `type` in a buffer of `size` bytes.
  Got get(const std::string& values, SQLUSMALLINT column, SQLSMALLINT type, SQLLEN size = 64) {
    // A fresh statement for each call, so that no earlier SQLGetData position or diagnostic
    // carries over into this result.
    Stmt stmt(dbc);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("VALUES (" + values + ")"), SQL_NTS)))
        << stmt.message();
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    std::string buffer(size_t(size), '#');
    // Neither a real length nor SQL_NULL_DATA or SQL_NO_TOTAL, so a length the driver never wrote
    // can be told apart.
    SQLLEN length = -99;
    const SQLRETURN rc = SQLGetData(stmt, column, type, buffer.data(), size, &length);
    return {rc, stmt.sqlstate(), buffer, length};
  }

  // The same through a bound column.
  Got bound(const std::string& values, SQLUSMALLINT column, SQLSMALLINT type, SQLLEN size) {
    // Here the conversion happens inside SQLFetch, so its return code is the result and is handed
    // back rather than expected to be a success. Only the one column is bound, so the others in
    // the row cannot affect the outcome.
    Stmt stmt(dbc);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("VALUES (" + values + ")"), SQL_NTS)))
        << stmt.message();
    std::string buffer(size_t(size), '#');
    SQLLEN length = -99;
    EXPECT_EQ(SQLBindCol(stmt, column, type, buffer.data(), size, &length), SQL_SUCCESS);
    const SQLRETURN rc = SQLFetch(stmt);
    return {rc, stmt.sqlstate(), buffer, length};
  }

  Env env;
  // Declared after `env`, which its initializer uses; members are destroyed in reverse, so the
  // connection goes before its environment.
  Dbc dbc{env};
};

TEST_F(FetchConversions, NumbersArriveWithinTheirTargetsOrAreRefused) {
  // Values at or just past the edges of the C types. Column 7 is half above INT32_MAX: it is
  // refused as a 32-bit integer although its whole part would fit, yet as a 64-bit one it gives
  // 2147483647 with 01S07. Column 6 is text whose blanks must not hinder the conversion to a
  // number.
  const std::string row =
      "CAST(-32768 AS SMALLINT), 2147483647, CAST(-9223372036854775807 AS BIGINT), "
      "CAST(12.75 AS DOUBLE), CAST(-123.45 AS DECIMAL(7,2)), ' 42 ', "
      "CAST(2147483647.5 AS DOUBLE), CAST(-2147483648.5 AS DOUBLE)";
  // In a refused case the empty `bytes` and the length -99 mean "not checked"; only the return
  // code and the SQLSTATE count there.
  const struct {
    SQLUSMALLINT column;
    SQLSMALLINT type;
    SQLRETURN rc;
    std::string sqlstate;
    std::string bytes;
    SQLLEN length;
  } cases[] = {
      {1, SQL_C_SSHORT, SQL_SUCCESS, "", bytesOf<int16_t>(-32768), 2},
      {1, SQL_C_USHORT, SQL_ERROR, "22003", "", -99},
      {2, SQL_C_SLONG, SQL_SUCCESS, "", bytesOf(INT32_MAX), 4},
      {2, SQL_C_CHAR, SQL_SUCCESS, "", "2147483647\0"s, 10},
      {2, SQL_C_STINYINT, SQL_ERROR, "22003", "", -99},
      {3, SQL_C_SBIGINT, SQL_SUCCESS, "", bytesOf(-INT64_MAX), 8},
      {3, SQL_C_ULONG, SQL_ERROR, "22003", "", -99},
      {4, SQL_C_SLONG, SQL_SUCCESS_WITH_INFO, "01S07", bytesOf(12), 4},
      {4, SQL_C_DOUBLE, SQL_SUCCESS, "", bytesOf(12.75), 8},
      {4, SQL_C_CHAR, SQL_SUCCESS, "", "1.27500000000000E+001\0"s, 21},
      {5, SQL_C_CHAR, SQL_SUCCESS, "", "-123.45\0"s, 7},
      {5, SQL_C_SSHORT, SQL_SUCCESS_WITH_INFO, "01S07", bytesOf<int16_t>(-123), 2},
      {5, SQL_C_DOUBLE, SQL_SUCCESS, "", bytesOf(-123.45), 8},
      {6, SQL_C_SLONG, SQL_SUCCESS, "", bytesOf(42), 4},
      // A result is judged by its value, not by its whole part as a parameter is.
      {7, SQL_C_SLONG, SQL_ERROR, "22003", "", -99},
      {7, SQL_C_SBIGINT, SQL_SUCCESS_WITH_INFO, "01S07", bytesOf(int64_t{INT32_MAX}), 8},
      {8, SQL_C_SLONG, SQL_ERROR, "22003", "", -99},
  };
  for (const auto& c : cases) {
    const Got got = get(row, c.column, c.type);
    const std::string where = std::to_string(c.column) + " as " + std::to_string(c.type);
    EXPECT_EQ(got.rc, c.rc) << where << " " << got.sqlstate;
    EXPECT_EQ(got.sqlstate, c.sqlstate) << where;
    if (!c.bytes.empty()) {
      // The expected text includes its terminating zero, so this also proves where the driver
      // ended the string; the `#` fill after it is left out.
      EXPECT_EQ(got.bytes.substr(0, c.bytes.size()), c.bytes) << where;
    }
    if (c.length != -99) {
      EXPECT_EQ(got.length, c.length) << where;
    }
  }
}

TEST_F(FetchConversions, DatesAndTimesArriveAsStructuresAndText) {
  const std::string row =
      "DATE('2024-02-29'), TIME('13:45:10'), TIMESTAMP('2024-03-05-13.45.10.123456')";
  SQL_DATE_STRUCT date{};
  Got got = get(row, 1, SQL_C_TYPE_DATE);
  // Copied out rather than cast, because the buffer is plain character storage and not a date
  // structure.
  std::memcpy(&date, got.bytes.data(), sizeof date);
  EXPECT_EQ(got.rc, SQL_SUCCESS) << got.sqlstate;
  EXPECT_EQ(date.year, 2024);
  EXPECT_EQ(date.month, 2);
  EXPECT_EQ(date.day, 29);

  // Bound as a rowset binds them, the date and the time read in one pass.
  got = bound(row, 1, SQL_C_TYPE_DATE, sizeof date);
  EXPECT_EQ(got.rc, SQL_SUCCESS) << got.sqlstate;
  // `date`, whose fields were checked above, now serves as the expected value, so the bound column
  // must produce the very same structure.
  EXPECT_EQ(got.bytes.substr(0, sizeof date),
            std::string(reinterpret_cast<char*>(&date), sizeof date));
  EXPECT_EQ(got.length, SQLLEN(sizeof date));
  SQL_TIME_STRUCT time{};
  got = bound(row, 2, SQL_C_TYPE_TIME, sizeof time);
  std::memcpy(&time, got.bytes.data(), sizeof time);
  EXPECT_EQ(got.rc, SQL_SUCCESS) << got.sqlstate;
  EXPECT_EQ(got.length, SQLLEN(sizeof time));
  EXPECT_EQ(time.hour, 13);
  EXPECT_EQ(time.minute, 45);
  EXPECT_EQ(time.second, 10);

  got = get(row, 2, SQL_C_CHAR);
  // Nine bytes are compared, the eight characters and the terminator, while the length below
  // counts only the characters.
  EXPECT_EQ(got.bytes.substr(0, 9), "13:45:10\0"s);
  EXPECT_EQ(got.length, 8);

  SQL_TIMESTAMP_STRUCT stamp{};
  got = get(row, 3, SQL_C_TYPE_TIMESTAMP);
  std::memcpy(&stamp, got.bytes.data(), sizeof stamp);
  EXPECT_EQ(stamp.hour, 13);
  EXPECT_EQ(stamp.second, 10);
  // The fraction counts billionths of a second, so .123456 becomes 123456000.
  EXPECT_EQ(stamp.fraction, 123456000u);

  got = get(row, 3, SQL_C_CHAR);
  EXPECT_EQ(got.bytes.substr(0, 27), "2024-03-05 13:45:10.123456\0"s);
  // A bound buffer keeps the whole date and time, or refuses the value.
  got = bound(row, 3, SQL_C_CHAR, 21);
  EXPECT_EQ(got.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(got.sqlstate, "01004");
  EXPECT_EQ(got.bytes.substr(0, 20), "2024-03-05 13:45:10\0"s);
  EXPECT_EQ(got.length, 26);
  // Taking only the date drops a time that is not midnight, which counts as truncation: a success
  // with 01S07, not an error.
  got = get(row, 3, SQL_C_TYPE_DATE);
  EXPECT_EQ(got.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(got.sqlstate, "01S07");
  // The date needs 11 bytes, ten characters and a terminator, so one byte too few refuses it.
  got = bound(row, 1, SQL_C_CHAR, 10);
  EXPECT_EQ(got.sqlstate, "22003");
}

// Only character and binary data come in pieces: the text of a number, date or time that does not
// fit is refused by SQLGetData as by a bound column, and a timestamp loses no more than its
// fraction.
TEST_F(FetchConversions, TextOfNumbersAndDatesIsWholeOrRefusedAsForABoundColumn) {
  const std::string row =
      "123456, CAST(1.5E100 AS DOUBLE), CAST(-123.45 AS DECIMAL(7,2)), DATE('2024-02-29'), "
      "TIME('13:45:10'), TIMESTAMP('2024-03-05-13.45.10.123456')";
  // Sizes are in bytes, for SQL_C_WCHAR too. A double adapts to its buffer: with 64 bytes the test
  // above gets 21 characters for 12.75, which need 22 bytes, so in 21 bytes 1.5E100 is expected in
  // the short form `1.5E+100`. That form needs 9 bytes, and 8 are refused.
  const struct {
    SQLUSMALLINT column;
    SQLSMALLINT type;
    SQLLEN size;
    std::string sqlstate;
    std::string bytes;
  } cases[] = {
      {1, SQL_C_CHAR, 4, "22003", ""},  {1, SQL_C_CHAR, 7, "", "123456\0"s},
      {1, SQL_C_WCHAR, 8, "22003", ""}, {2, SQL_C_CHAR, 21, "", "1.5E+100\0"s},
      {2, SQL_C_CHAR, 8, "22003", ""},  {3, SQL_C_CHAR, 4, "22003", ""},
      {4, SQL_C_CHAR, 10, "22003", ""}, {4, SQL_C_WCHAR, 20, "22003", ""},
      {5, SQL_C_CHAR, 8, "22003", ""},  {6, SQL_C_CHAR, 21, "01004", "2024-03-05 13:45:10\0"s},
      {6, SQL_C_CHAR, 12, "22003", ""},
  };
  for (const auto& c : cases) {
    const std::string where = std::to_string(c.column) + " as " + std::to_string(c.type) + " in " +
                              std::to_string(c.size);
    const Got got = get(row, c.column, c.type, c.size);
    // The bound column is the yardstick: the table states no return code, so `rc` is checked only
    // by comparing the two ways of fetching.
    const Got expected = bound(row, c.column, c.type, c.size);
    EXPECT_EQ(got.sqlstate, c.sqlstate) << where;
    EXPECT_EQ(got.sqlstate, expected.sqlstate) << where;
    EXPECT_EQ(got.rc, expected.rc) << where;
    if (!c.bytes.empty()) {
      EXPECT_EQ(got.bytes.substr(0, c.bytes.size()), c.bytes) << where;
    }
  }

  // Asked for its length first, the value is still not cut.
  Stmt stmt(dbc);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("VALUES (" + row + ")"), SQL_NTS)));
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  char text[8] = {};
  SQLLEN length = 0;
  // With no room at all the call reports the length, six digits, and does not use up the value:
  // the next call still works on the same column.
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, nullptr, 0, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(length, 6);
  // Four bytes could hold "123" and a terminator, but a number cut short would read as another
  // number, so the call must fail.
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, text, 4, &length), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "22003");
  // A value handed out whole has no further pieces.
  char time[9] = {};
  EXPECT_EQ(SQLGetData(stmt, 5, SQL_C_CHAR, time, sizeof time, &length), SQL_SUCCESS);
  EXPECT_STREQ(time, "13:45:10");
  // The first call delivered all eight characters, so a repeat on the same column reports the end
  // of the data instead of the value again.
  EXPECT_EQ(SQLGetData(stmt, 5, SQL_C_CHAR, time, sizeof time, &length), SQL_NO_DATA);
}

// Decimals and timestamps stored on the server and read back, bound in a rowset and through
// SQLGetData: every digit, sign and fraction of a second, at the edges of their types.
class StoredValues : public testing::Test {
 protected:
  // Must equal the number of rows inserted below: it is also the rowset size, and `readBoth`
  // expects a single fetch to fill it.
  static constexpr int rows = 5;
  // In the order of the SELECT in `readBoth`, where entry `c` is result column `c + 2`, after the
  // timestamp. The expected texts of the tests follow the same order.
  static constexpr const char* decimals[] = {"d15", "d31", "f31", "d30"};

  // Runs once before the tests of this class and builds the table they only read. Its handles are
  // local; the tests open connections of their own.
  static void SetUpTestSuite() {
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    Stmt stmt(dbc);
    // The result is ignored on purpose: the table may not exist yet.
    SQLExecDirect(stmt, sqlText("DROP TABLE stored_values"), SQL_NTS);
    // Row 1 holds zeros and the earliest timestamp, rows 2 and 4 hold the widest values of either
    // sign, row 3 the smallest steps below zero, and row 5 ordinary values with a nine-digit
    // fraction of a second.
    const char* statements[] = {
        "CREATE TABLE stored_values (k INT, t TIMESTAMP, d15 DECIMAL(15,2), d31 DECIMAL(31,0), "
        "f31 DECIMAL(31,31), d30 DECIMAL(30,3))",
        "INSERT INTO stored_values VALUES "
        "(1, '0001-01-01-00.00.00', 0, 0, 0, 0), "
        "(2, '9999-12-31-23.59.59.999999', 9999999999999.99, 9999999999999999999999999999999, "
        "0.9999999999999999999999999999999, 999999999999999999999999999.999), "
        "(3, '2024-02-29-12.34.56.000001', -0.01, -1, -0.0000000000000000000000000000001, -0.001), "
        "(4, '2000-01-01-00.00.00.5', -9999999999999.99, -9999999999999999999999999999999, "
        "-0.9999999999999999999999999999999, 100), "
        "(5, '1999-12-31-23.59.59.123456789', 12345.67, 1000000000000000000000000000000, 0.5, "
        "0.01)",
    };
    for (const char* sql : statements)
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS))) << stmt.message();
    // Other connections read these rows, so they must be committed; under ODBC's default
    // autocommit this changes nothing.
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  }

  void connect(Env& env, Dbc& dbc) {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  }

  // Room for the longest text, a sign, a point and 31 digits, with its terminator: 34 bytes. It is
  // also the distance from one row's text to the next in a bound column.
  static constexpr SQLLEN textWidth = 40;
  // Fields are written without padding, and the fraction as a plain count of billionths: .000001
  // of a second appears as `.1000`, and half a second as `.500000000`.
  static std::string textOf(const SQL_TIMESTAMP_STRUCT& t) {
    return std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) +
           " " + std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" +
           std::to_string(t.second) + "." + std::to_string(t.fraction);
  }
  struct Read {
    std::vector<std::string> stamps;
    std::vector<std::string> texts[std::size(decimals)];  // the decimals' text, row by row
  };

  // The rows in key order, bound column-wise in one rowset, and again through SQLGetData.
  static std::pair<Read, Read> readBoth(Dbc& dbc) {
    const std::string sql = "SELECT t, d15, d31, f31, d30 FROM stored_values ORDER BY k";
    Read bound, got;
    {
      Stmt stmt(dbc);
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)rows, 0);
      EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS))) << stmt.message();
      std::vector<SQL_TIMESTAMP_STRUCT> stamps(rows);
      // One array for the timestamp and one for each decimal, so decimal `c` has its lengths at `c
      // + 1`.
      std::vector<SQLLEN> lengths[1 + std::size(decimals)];
      std::vector<char> texts[std::size(decimals)];
      for (auto& l : lengths) l.assign(rows, 0);
      SQLBindCol(stmt, 1, SQL_C_TYPE_TIMESTAMP, stamps.data(), sizeof stamps[0], lengths[0].data());
      for (size_t c = 0; c < std::size(decimals); ++c) {
        // All rows of a column lie in one block, `textWidth` bytes each. The buffer length given
        // to SQLBindCol tells the driver that step.
        texts[c].assign(rows * textWidth, '#');
        SQLBindCol(stmt, SQLUSMALLINT(c + 2), SQL_C_CHAR, texts[c].data(), textWidth,
                   lengths[c + 1].data());
      }
      EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
      for (const auto& stamp : stamps) bound.stamps.push_back(textOf(stamp));
      for (size_t c = 0; c < std::size(decimals); ++c) {
        for (int r = 0; r < rows; ++r) {
          const char* text = texts[c].data() + r * textWidth;
          // The lengths started at zero and the cells as `#`, so this holds only if the driver
          // wrote both and put the terminator right at the reported length.
          EXPECT_EQ(lengths[c + 1][r], SQLLEN(std::strlen(text))) << decimals[c] << " " << r;
          bound.texts[c].emplace_back(text);
        }
      }
    }
    Stmt stmt(dbc);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS))) << stmt.message();
    // Stops at any result other than plain success. Rows lost that way show up as a shorter list
    // when the tests compare it.
    while (SQLFetch(stmt) == SQL_SUCCESS) {
      SQL_TIMESTAMP_STRUCT stamp{};
      SQLLEN length = 0;
      EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_TYPE_TIMESTAMP, &stamp, sizeof stamp, &length),
                SQL_SUCCESS);
      EXPECT_EQ(length, SQLLEN(sizeof stamp));
      got.stamps.push_back(textOf(stamp));
      for (size_t c = 0; c < std::size(decimals); ++c) {
        char text[textWidth] = {};
        EXPECT_EQ(SQLGetData(stmt, SQLUSMALLINT(c + 2), SQL_C_CHAR, text, sizeof text, &length),
                  SQL_SUCCESS);
        got.texts[c].emplace_back(text);
      }
    }
    return {bound, got};
  }
};

TEST_F(StoredValues, DecimalsAndTimestampsReadBackExactly) {
  const std::vector<std::string> stamps = {
      "1-1-1 0:0:0.0",
      "9999-12-31 23:59:59.999999000",
      "2024-2-29 12:34:56.1000",
      "2000-1-1 0:0:0.500000000",
      "1999-12-31 23:59:59.123456789",
  };
  // DECIMAL(31,31) has no whole part, and so no 0 before its point; DECIMAL(30,3) has a digit of
  // padding before its first.
  const std::vector<std::string> texts[] = {
      {"0.00", "9999999999999.99", "-0.01", "-9999999999999.99", "12345.67"},
      {"0", "9999999999999999999999999999999", "-1", "-9999999999999999999999999999999",
       "1000000000000000000000000000000"},
      {".0000000000000000000000000000000", ".9999999999999999999999999999999",
       "-.0000000000000000000000000000001", "-.9999999999999999999999999999999",
       ".5000000000000000000000000000000"},
      {"0.000", "999999999999999999999999999.999", "-0.001", "100.000", "0.010"},
  };
  Env env;
  Dbc dbc(env);
  connect(env, dbc);
  const auto [bound, got] = readBoth(dbc);
  EXPECT_EQ(bound.stamps, stamps);
  EXPECT_EQ(got.stamps, stamps);
  // Both ways of reading must match the fixed texts, not just each other, so a mistake common to
  // both is still found.
  for (size_t c = 0; c < std::size(decimals); ++c) {
    EXPECT_EQ(bound.texts[c], texts[c]) << decimals[c];
    EXPECT_EQ(got.texts[c], texts[c]) << decimals[c];
  }
}

// An application of an 8-bit code page whose numbers are written with a comma, and that asks for
// its locale's mark, gets the same digits with its separator.
TEST_F(StoredValues, DecimalTextTakesTheApplicationsSeparator) {
  static constexpr AppCodePage germanLatin1{"de_DE ISO-8859-1", "de_DE", "ISO-8859-1",
                                            "ISO-8859-1"};
  // Created before the handles and so destroyed after them: the connection is opened, used and
  // closed while it is in place.
  const AsApplicationOf application(germanLatin1);
  if (!application.active()) GTEST_SKIP() << "no de_DE ISO-8859-1 locale can be built";
  Env env;
  Dbc dbc(env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  // Connects by itself instead of through `connect`, because it adds an option to the connection
  // string.
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString() + ";Patch2=66"), SQL_SUCCESS)
      << dbc.message();
  const auto [bound, got] = readBoth(dbc);
  const std::vector<std::string> d15 = {"0,00", "9999999999999,99", "-0,01", "-9999999999999,99",
                                        "12345,67"};
  EXPECT_EQ(bound.texts[0], d15);
  EXPECT_EQ(got.texts[0], d15);
  // Column f31 of the row with key 5, the stored 0.5: the comma comes first, with no 0 before it,
  // and 31 digits follow.
  EXPECT_EQ(bound.texts[2][4], ",5000000000000000000000000000000");
  EXPECT_EQ(got.stamps[4], "1999-12-31 23:59:59.123456789");
}

// A buffer that holds the whole part keeps it, cut with 01004 and the whole length; one that does
// not refuses the value with 22003.
TEST_F(StoredValues, DecimalTextCutToItsWholePartOrRefused) {
  Env env;
  Dbc dbc(env);
  connect(env, dbc);
  // The full text `12345.67` has 8 characters and needs 9 bytes. Seven bytes keep `12345.` with
  // its bare point, six keep `12345`, and five have room for only four characters, less than the
  // whole part.
  const struct {
    SQLLEN size;
    SQLRETURN rc;
    std::string sqlstate, text;
  } cases[] = {
      {9, SQL_SUCCESS, "", "12345.67"},
      {7, SQL_SUCCESS_WITH_INFO, "01004", "12345."},
      {6, SQL_SUCCESS_WITH_INFO, "01004", "12345"},
      {5, SQL_ERROR, "22003", ""},
  };
  for (const auto& c : cases) {
    for (const bool bindIt : {true, false}) {
      Stmt stmt(dbc);
      ASSERT_TRUE(SQL_SUCCEEDED(
          SQLExecDirect(stmt, sqlText("SELECT d15 FROM stored_values WHERE k = 5"), SQL_NTS)));
      char text[16] = {};
      SQLLEN length = 0;
      if (bindIt) SQLBindCol(stmt, 1, SQL_C_CHAR, text, c.size, &length);
      // For a bound column this is already the result of the conversion; otherwise SQLGetData's
      // result replaces it on the next line.
      SQLRETURN rc = SQLFetch(stmt);
      if (!bindIt) rc = SQLGetData(stmt, 1, SQL_C_CHAR, text, c.size, &length);
      const std::string where = std::to_string(c.size) + (bindIt ? " bound" : " got");
      EXPECT_EQ(rc, c.rc) << where;
      EXPECT_EQ(stmt.sqlstate(), c.sqlstate) << where;
      if (c.rc != SQL_ERROR) {
        EXPECT_EQ(std::string(text), c.text) << where;
        // The length stays that of the full text even when the text was cut, so an application can
        // tell how much room it needs.
        EXPECT_EQ(length, 8) << where;
      }
    }
  }
}

}  // namespace
}  // namespace zn8::test
