// Numbers, dates and times fetched from the real server into the C types that an application asks
// for, with their lengths and SQLSTATEs.
#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;

template <class Number>
std::string bytesOf(Number number) {
  std::string bytes(sizeof number, '\0');
  std::memcpy(bytes.data(), &number, sizeof number);
  return bytes;
}

struct Got {
  SQLRETURN rc;
  std::string sqlstate;
  std::string bytes;
  SQLLEN length;
};

class FetchConversions : public testing::Test {
 protected:
  void SetUp() override {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  }

  // Column `column` of the one row of `values`, as `type` in a buffer of `size` bytes.
  Got get(const std::string& values, SQLUSMALLINT column, SQLSMALLINT type, SQLLEN size = 64) {
    Stmt stmt(dbc);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("VALUES (" + values + ")"), SQL_NTS)))
        << stmt.message();
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    std::string buffer(size_t(size), '#');
    SQLLEN length = -99;
    const SQLRETURN rc = SQLGetData(stmt, column, type, buffer.data(), size, &length);
    return {rc, stmt.sqlstate(), buffer, length};
  }

  // The same through a bound column.
  Got bound(const std::string& values, SQLUSMALLINT column, SQLSMALLINT type, SQLLEN size) {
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
  Dbc dbc{env};
};

TEST_F(FetchConversions, NumbersArriveWithinTheirTargetsOrAreRefused) {
  const std::string row =
      "CAST(-32768 AS SMALLINT), 2147483647, CAST(-9223372036854775807 AS BIGINT), "
      "CAST(12.75 AS DOUBLE), CAST(-123.45 AS DECIMAL(7,2)), ' 42 ', "
      "CAST(2147483647.5 AS DOUBLE), CAST(-2147483648.5 AS DOUBLE)";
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
  std::memcpy(&date, got.bytes.data(), sizeof date);
  EXPECT_EQ(got.rc, SQL_SUCCESS) << got.sqlstate;
  EXPECT_EQ(date.year, 2024);
  EXPECT_EQ(date.month, 2);
  EXPECT_EQ(date.day, 29);

  got = get(row, 2, SQL_C_CHAR);
  EXPECT_EQ(got.bytes.substr(0, 9), "13:45:10\0"s);
  EXPECT_EQ(got.length, 8);

  SQL_TIMESTAMP_STRUCT stamp{};
  got = get(row, 3, SQL_C_TYPE_TIMESTAMP);
  std::memcpy(&stamp, got.bytes.data(), sizeof stamp);
  EXPECT_EQ(stamp.hour, 13);
  EXPECT_EQ(stamp.second, 10);
  EXPECT_EQ(stamp.fraction, 123456000u);

  got = get(row, 3, SQL_C_CHAR);
  EXPECT_EQ(got.bytes.substr(0, 27), "2024-03-05 13:45:10.123456\0"s);
  // A bound buffer keeps the whole date and time, or refuses the value.
  got = bound(row, 3, SQL_C_CHAR, 21);
  EXPECT_EQ(got.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(got.sqlstate, "01004");
  EXPECT_EQ(got.bytes.substr(0, 20), "2024-03-05 13:45:10\0"s);
  EXPECT_EQ(got.length, 26);
  got = get(row, 3, SQL_C_TYPE_DATE);
  EXPECT_EQ(got.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(got.sqlstate, "01S07");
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
  const struct {
    SQLUSMALLINT column;
    SQLSMALLINT type;
    SQLLEN size;
    std::string sqlstate;
    std::string bytes;
  } cases[] = {
      {1, SQL_C_CHAR, 4, "22003", ""},
      {1, SQL_C_CHAR, 7, "", "123456\0"s},
      {1, SQL_C_WCHAR, 8, "22003", ""},
      {2, SQL_C_CHAR, 21, "22003", ""},
      {3, SQL_C_CHAR, 4, "22003", ""},
      {4, SQL_C_CHAR, 10, "22003", ""},
      {4, SQL_C_WCHAR, 20, "22003", ""},
      {5, SQL_C_CHAR, 8, "22003", ""},
      {6, SQL_C_CHAR, 21, "01004", "2024-03-05 13:45:10\0"s},
      {6, SQL_C_CHAR, 12, "22003", ""},
  };
  for (const auto& c : cases) {
    const std::string where = std::to_string(c.column) + " as " + std::to_string(c.type) + " in " +
                              std::to_string(c.size);
    const Got got = get(row, c.column, c.type, c.size);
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
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, nullptr, 0, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, text, 4, &length), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "22003");
  // A value handed out whole has no further pieces.
  char time[9] = {};
  EXPECT_EQ(SQLGetData(stmt, 5, SQL_C_CHAR, time, sizeof time, &length), SQL_SUCCESS);
  EXPECT_STREQ(time, "13:45:10");
  EXPECT_EQ(SQLGetData(stmt, 5, SQL_C_CHAR, time, sizeof time, &length), SQL_NO_DATA);
}

}  // namespace
}  // namespace zn8::test
