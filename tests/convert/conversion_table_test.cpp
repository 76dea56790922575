// ODBC's conversion tables walked on the real server, a row a cell: a value of a SQL type read into
// a C type and buffer, and an application's value of a C type stored as a SQL type, each with the
// bytes that arrive or the SQLSTATE that refuses them.
#include <gmock/gmock.h>

#include <charconv>
#include <cstring>
#include <string>

#include "support/app_code_page.h"
#include "support/derby_connection.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;

template <class Value>
std::string bytesOf(const Value& value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

SQL_INTERVAL_STRUCT yearMonth(SQLINTERVAL type, bool negative, SQLUINTEGER year,
                              SQLUINTEGER month = 0) {
  SQL_INTERVAL_STRUCT value{};
  value.interval_type = type;
  value.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
  value.intval.year_month = {year, month};
  return value;
}

SQL_INTERVAL_STRUCT daySecond(SQLINTERVAL type, bool negative, SQL_DAY_SECOND_STRUCT fields) {
  SQL_INTERVAL_STRUCT value{};
  value.interval_type = type;
  value.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
  value.intval.day_second = fields;
  return value;
}

// 2024-01-02 03:04:05 with a fraction in nanoseconds.
std::string stamp(SQLUINTEGER fraction) {
  return bytesOf(SQL_TIMESTAMP_STRUCT{2024, 1, 2, 3, 4, 5, fraction});
}

// The same in the extended structure, with picoseconds after the nanoseconds.
std::string stampWithPicoseconds(SQLUINTEGER fraction, SQLUINTEGER picoseconds) {
  return stamp(fraction) + bytesOf(picoseconds);
}

// The bytes of a SQL_NUMERIC_STRUCT of precision 38 and scale 0, as SQLGetData gives it.
std::string numeric(SQLCHAR sign, uint64_t value) {
  SQL_NUMERIC_STRUCT number{};
  number.precision = 38;
  number.sign = sign;
  std::memcpy(number.val, &value, sizeof value);
  return bytesOf(number);
}

const SQLGUID guid{0x6F9619FF, 0x8B86, 0xD011, {0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF}};

// UTF-8 text as the bytes of SQL_C_WCHAR.
std::string wide(std::string_view utf8) {
  const std::u16string text = utf16Of(utf8);
  return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
}

// ---- SQL to C ----

struct Read {
  std::string value;  // the expression that VALUES gives
  SQLSMALLINT cType;
  SQLLEN size;            // of the buffer
  std::string outcome;    // the bytes that arrive, or the SQLSTATE of the refusal
  std::string warning{};  // the SQLSTATE of SQL_SUCCESS_WITH_INFO
  SQLLEN length = -99;    // the length returned, where the row says
};

// A SQLSTATE stands for itself in a row's outcome: five characters, its class of two digits.
bool isRefusal(const std::string& outcome) {
  return outcome.size() == 5 && ((outcome[0] >= '0' && outcome[0] <= '4') || outcome[0] == 'H') &&
         std::all_of(outcome.begin(), outcome.end(),
                     [](char c) { return std::isdigit(uint8_t(c)) || std::isupper(uint8_t(c)); });
}

class ConversionTable : public testing::Test {
 protected:
  void expectReads(std::initializer_list<Read> cases) {
    for (const Read& c : cases) {
      const std::string where =
          c.value + " as " + std::to_string(c.cType) + " in " + std::to_string(c.size);
      Stmt stmt(dbc);
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("VALUES " + c.value), SQL_NTS)))
          << where << ": " << stmt.message();
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << where << ": " << stmt.message();
      std::string buffer(size_t(c.size), '#');
      SQLLEN length = -99;
      const SQLRETURN rc = SQLGetData(stmt, 1, c.cType, buffer.data(), c.size, &length);
      const std::string state = stmt.sqlstate();
      if (isRefusal(c.outcome)) {
        EXPECT_EQ(rc, SQL_ERROR) << where;
        EXPECT_EQ(state, c.outcome) << where;
        continue;
      }
      EXPECT_EQ(rc, c.warning.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO)
          << where << " " << state;
      EXPECT_EQ(SQL_SUCCEEDED(rc) ? state : "", c.warning) << where;
      EXPECT_EQ(buffer.substr(0, c.outcome.size()), c.outcome) << where;
      if (c.length != -99) {
        EXPECT_EQ(length, c.length) << where;
      }
    }
  }

  Env env;
  DerbyConnection dbc{env};
};

TEST_F(ConversionTable, ValuesReadIntoCTypesArriveOrAreRefusedByODBCsRules) {
  SQL_TIME_STRUCT time{13, 45, 10};
  expectReads({
      // Character data into numbers: a numeric literal, or 22018.
      {"(' 42 ')", SQL_C_SLONG, 4, bytesOf(SQLINTEGER{42})},
      {"('abc')", SQL_C_SLONG, 4, "22018"},
      {"('')", SQL_C_SLONG, 4, "22018"},
      {"('1.5x')", SQL_C_DOUBLE, 8, "22018"},
      {"('12.5')", SQL_C_SLONG, 4, bytesOf(SQLINTEGER{12}), "01S07"},
      // A number as text whose whole digits fit is cut with 01004; one whose don't is refused.
      // A floating number too long for its full form takes its shortest where that fits whole;
      // the length told is that of the text that the buffer holds, or holds the start of.
      {"(CAST(2.5 AS REAL))", SQL_C_CHAR, 4, "2.5\0"s, "", 3},
      {"(CAST(2.5 AS REAL))", SQL_C_CHAR, 3, "2.\0"s, "01004", 3},
      {"(CAST(123.456 AS DOUBLE))", SQL_C_CHAR, 4, "123\0"s, "01004", 7},
      {"(CAST(123.456 AS DOUBLE))", SQL_C_CHAR, 3, "22003"},
      {"(CAST(123.45 AS DECIMAL(5,2)))", SQL_C_CHAR, 4, "123\0"s, "01004", 6},
      {"(CAST(12345 AS INTEGER))", SQL_C_CHAR, 5, "22003"},
      // A floating number's fraction cut by a numeric structure's scale (SQLGetData's is 0) warns,
      // as an exact number's does.
      {"(CAST(2.5 AS REAL))", SQL_C_NUMERIC, 19, numeric(1, 2), "01S07"},
      {"(CAST(-7.25 AS DOUBLE))", SQL_C_NUMERIC, 19, numeric(0, 7), "01S07"},
      {"(CAST(12.25 AS DECIMAL(5,2)))", SQL_C_NUMERIC, 19, numeric(1, 12), "01S07"},
      {"(CAST(3 AS DOUBLE))", SQL_C_NUMERIC, 19, numeric(1, 3)},
      // A timestamp whose fraction is zero loses nothing as a time.
      {"(TIMESTAMP('2024-03-05-13.45.10'))", SQL_C_TYPE_TIME, 6, bytesOf(time)},
      {"(TIMESTAMP('2024-03-05-13.45.10.5'))", SQL_C_TYPE_TIME, 6, bytesOf(time), "01S07"},
      {"(TIMESTAMP('2024-03-05-13.45.10'))", SQL_C_CHAR, 20, "2024-03-05 13:45:10\0"s, "01004"},
  });
}

// A GUID from its text; an interval from its literal's text, or a single field from an exact
// number. Every other pair is no conversion.
TEST_F(ConversionTable, GuidsAndIntervalsArriveFromTextAndExactNumbers) {
  const std::string guidText = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
  expectReads({
      {"('" + guidText + "')", SQL_C_GUID, 16, bytesOf(guid)},
      {"('{6f9619ff-8b86-d011-b42d-00c04fc964ff}')", SQL_C_GUID, 16, bytesOf(guid)},
      {"(CAST('" + guidText + "' AS CHAR(40)))", SQL_C_GUID, 16, bytesOf(guid)},
      {"('6F9619FF-8B86-D011-B42D-00C04FC964F')", SQL_C_GUID, 16, "22018"},
      {"('6F9619FF8B86-D011-B42D-00C04FC964FFF')", SQL_C_GUID, 16, "22018"},
      {"('{" + guidText + "')", SQL_C_GUID, 16, "22018"},
      {"(CAST(1 AS INTEGER))", SQL_C_GUID, 16, "07006"},
      {"(X'0102')", SQL_C_GUID, 16, "07006"},
      // Exact numbers into an interval of one field, with its sign.
      {"(CAST(7 AS INTEGER))", SQL_C_INTERVAL_YEAR, 28, bytesOf(yearMonth(SQL_IS_YEAR, false, 7))},
      {"(CAST(-7 AS SMALLINT))", SQL_C_INTERVAL_DAY, 28,
       bytesOf(daySecond(SQL_IS_DAY, true, {7, 0, 0, 0, 0}))},
      {"(CAST(90 AS BIGINT))", SQL_C_INTERVAL_SECOND, 28,
       bytesOf(daySecond(SQL_IS_SECOND, false, {0, 0, 0, 90, 0}))},
      {"(CAST(14 AS DECIMAL(5,0)))", SQL_C_INTERVAL_MONTH, 28,
       bytesOf(yearMonth(SQL_IS_MONTH, false, 0, 14))},
      {"(CAST(5000000000 AS BIGINT))", SQL_C_INTERVAL_HOUR, 28, "22015"},
      {"(CAST(1 AS INTEGER))", SQL_C_INTERVAL_DAY_TO_SECOND, 28, "07006"},
      {"(CAST(2.5 AS DOUBLE))", SQL_C_INTERVAL_DAY, 28, "07006"},
      {"(DATE('2024-01-02'))", SQL_C_INTERVAL_DAY, 28, "07006"},
      // Text: the literal, or its value alone, of either sign.
      {"('-3-2')", SQL_C_INTERVAL_YEAR_TO_MONTH, 28,
       bytesOf(yearMonth(SQL_IS_YEAR_TO_MONTH, true, 3, 2))},
      {"('INTERVAL ''3-02'' YEAR TO MONTH')", SQL_C_INTERVAL_YEAR_TO_MONTH, 28,
       bytesOf(yearMonth(SQL_IS_YEAR_TO_MONTH, false, 3, 2))},
      {"('interval -''1 02:03:04.5'' day to second')", SQL_C_INTERVAL_DAY_TO_SECOND, 28,
       bytesOf(daySecond(SQL_IS_DAY_TO_SECOND, true, {1, 2, 3, 4, 500000}))},
      {"(' 12:30 ')", SQL_C_INTERVAL_HOUR_TO_MINUTE, 28,
       bytesOf(daySecond(SQL_IS_HOUR_TO_MINUTE, false, {0, 12, 30, 0, 0}))},
      {"('+250')", SQL_C_INTERVAL_MINUTE, 28,
       bytesOf(daySecond(SQL_IS_MINUTE, false, {0, 0, 250, 0, 0}))},
      {"('3-12')", SQL_C_INTERVAL_YEAR_TO_MONTH, 28, "22015"},
      {"('99999999999')", SQL_C_INTERVAL_DAY, 28, "22015"},
      {"('INTERVAL ''3'' DAY')", SQL_C_INTERVAL_YEAR, 28, "22018"},
      {"('3 days')", SQL_C_INTERVAL_DAY, 28, "22018"},
      {"('')", SQL_C_INTERVAL_DAY, 28, "22018"},
  });
}

// The new C types are C types of every call that takes one, and their descriptor fields say so.
TEST_F(ConversionTable, GuidsAndIntervalsBindAsColumnsAndDescribeThemselves) {
  Stmt stmt(dbc);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("VALUES ('6F9619FF-8B86-D011-B42D-00C04FC964FF', '-4')"),
                          SQL_NTS),
            SQL_SUCCESS);
  SQLGUID seen{};
  SQL_INTERVAL_STRUCT days{};
  SQLLEN guidLength = 0, daysLength = 0;
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_GUID, &seen, 0, &guidLength), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_INTERVAL_DAY, &days, 0, &daysLength), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(bytesOf(seen), bytesOf(guid));
  EXPECT_EQ(bytesOf(days), bytesOf(daySecond(SQL_IS_DAY, true, {4, 0, 0, 0, 0})));
  EXPECT_EQ(guidLength, 16);
  EXPECT_EQ(daysLength, SQLLEN(sizeof days));

  SQLHDESC ard = nullptr;
  SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr);
  // The types are small fields, the length a long one.
  const auto field = [&](SQLSMALLINT record, SQLSMALLINT id) {
    SQLLEN value = 0;
    SQLGetDescField(ard, record, id, &value, SQL_IS_INTEGER, nullptr);
    return id == SQL_DESC_OCTET_LENGTH ? value : SQLLEN(SQLSMALLINT(value));
  };
  EXPECT_THAT((std::vector<SQLLEN>{field(1, SQL_DESC_CONCISE_TYPE), field(1, SQL_DESC_TYPE),
                                   field(1, SQL_DESC_OCTET_LENGTH)}),
              testing::ElementsAre(SQL_C_GUID, SQL_C_GUID, 16));
  EXPECT_THAT((std::vector<SQLLEN>{field(2, SQL_DESC_CONCISE_TYPE), field(2, SQL_DESC_TYPE),
                                   field(2, SQL_DESC_DATETIME_INTERVAL_CODE),
                                   field(2, SQL_DESC_OCTET_LENGTH)}),
              testing::ElementsAre(SQL_C_INTERVAL_DAY, SQL_INTERVAL, SQL_CODE_DAY, 28));
}

// What the driver says of intervals and GUIDs as SQL types stays what it does: no server that it
// serves holds one, so no type, CONVERT or parameter of one is claimed.
TEST_F(ConversionTable, NoIntervalOrGuidTypeIsClaimed) {
  for (SQLSMALLINT type : {SQL_INTERVAL_DAY, SQL_INTERVAL_YEAR_TO_MONTH, SQL_GUID}) {
    Stmt stmt(dbc);
    ASSERT_EQ(SQLGetTypeInfo(stmt, type), SQL_SUCCESS) << type << ": " << stmt.message();
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA) << type;
  }
  for (SQLUSMALLINT info :
       {SQL_CONVERT_INTERVAL_DAY_TIME, SQL_CONVERT_INTERVAL_YEAR_MONTH, SQL_CONVERT_GUID}) {
    SQLUINTEGER bits = 99;
    ASSERT_EQ(SQLGetInfo(dbc, info, &bits, sizeof bits, nullptr), SQL_SUCCESS) << info;
    EXPECT_EQ(bits, 0U) << info;
  }
  constexpr SQLUINTEGER intervalsAndGuids =
      SQL_CVT_INTERVAL_DAY_TIME | SQL_CVT_INTERVAL_YEAR_MONTH | SQL_CVT_GUID;
  for (SQLUSMALLINT info : {SQL_CONVERT_CHAR, SQL_CONVERT_VARCHAR, SQL_CONVERT_INTEGER}) {
    SQLUINTEGER bits = 0;
    ASSERT_EQ(SQLGetInfo(dbc, info, &bits, sizeof bits, nullptr), SQL_SUCCESS) << info;
    EXPECT_EQ(bits & intervalsAndGuids, 0U) << info;
  }
}

// Numbers as text are numeric literals, with a period, in an application whose locale writes a
// comma; the locale's mark only where the connection asks for it.
TEST_F(ConversionTable, NumbersAsTextCarryAPeriodWhateverTheLocale) {
  static constexpr AppCodePage germanUtf8{"de_DE UTF-8", "de_DE", "UTF-8", "UTF-8"};
  const AsApplicationOf application(germanUtf8);
  if (!application.active()) GTEST_SKIP() << "no de_DE UTF-8 locale can be built here";
  const std::string row = "(CAST(1.5 AS DECIMAL(5,2)), CAST(2.5 AS DOUBLE))";
  const struct {
    std::string keywords;
    std::string decimal, real;
  } cases[] = {
      {"", "1.50", "2.50000000000000E+000"},
      {";Patch2=66", "1,50", "2,50000000000000E+000"},
  };
  for (const auto& c : cases) {
    Env localEnv;
    DerbyConnection local(localEnv, c.keywords);
    Stmt stmt(local);
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("VALUES " + row), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    char narrow[40] = {};
    SQLWCHAR wideText[40] = {};
    std::string seen[4];
    for (SQLUSMALLINT column : {1, 2}) {
      SQLGetData(stmt, column, SQL_C_CHAR, narrow, sizeof narrow, nullptr);
      seen[column - 1] = narrow;
      SQLGetData(stmt, column, SQL_C_WCHAR, wideText, sizeof wideText, nullptr);
      for (SQLWCHAR* at = wideText; *at != 0; ++at) seen[column + 1] += char(*at);
    }
    EXPECT_THAT(seen, testing::ElementsAre(c.decimal, c.real, c.decimal, c.real)) << c.keywords;
  }
}

// ---- C to SQL ----

struct Stored {
  std::string column;  // of the table below
  SQLSMALLINT cType, sqlType;
  SQLULEN size;
  SQLSMALLINT digits;
  std::string value;      // the bytes of the application's buffer
  std::string outcome;    // the text that the server holds, or the SQLSTATE of the refusal
  std::string warning{};  // the SQLSTATE of SQL_SUCCESS_WITH_INFO
};

class StoredConversions : public ConversionTable {
 protected:
  void SetUp() override {
    table = createOwnTable("CT",
                           "k INT, i INT, s SMALLINT, n DECIMAL(31,5), n0 DECIMAL(31,0), "
                           "n3 DECIMAL(10,3), f DOUBLE, bo BOOLEAN, ts TIMESTAMP, v VARCHAR(40), "
                           "v19 VARCHAR(19)");
  }

  // Each value under a key of its own, given on `on` (the fixture's connection where none);
  // what is stored is read on another connection.
  void expectStored(std::initializer_list<Stored> cases, SQLHDBC on = nullptr) {
    std::vector<std::string> expected;
    for (const Stored& c : cases) {
      const int key = int(&c - cases.begin());
      const std::string where = "case " + std::to_string(key) + " " + c.column;
      Stmt insert(on ? on : SQLHDBC(dbc));
      SQLINTEGER k = key;
      std::string buffer = c.value;
      SQLLEN length = SQLLEN(buffer.size());
      SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
      const SQLRETURN bound = SQLBindParameter(insert, 2, SQL_PARAM_INPUT, c.cType, c.sqlType,
                                               c.size, c.digits, buffer.data(), length, &length);
      // A pair that is no conversion, or a type that no server holds, is refused by the bind.
      if (bound == SQL_ERROR && isRefusal(c.outcome)) {
        EXPECT_EQ(insert.sqlstate(), c.outcome) << where << ": " << insert.message();
        expected.push_back(std::to_string(key) + " none");
        continue;
      }
      ASSERT_EQ(bound, SQL_SUCCESS) << where << ": " << insert.message();
      const SQLRETURN rc = SQLExecDirect(
          insert, sqlText("INSERT INTO " + table + " (k, " + c.column + ") VALUES (?, ?)"),
          SQL_NTS);
      const std::string state = insert.sqlstate();
      if (isRefusal(c.outcome)) {
        EXPECT_EQ(rc, SQL_ERROR) << where;
        EXPECT_EQ(state, c.outcome) << where << ": " << insert.message();
        expected.push_back(std::to_string(key) + " none");
        continue;
      }
      EXPECT_EQ(rc, c.warning.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO)
          << where << " " << insert.message();
      EXPECT_EQ(SQL_SUCCEEDED(rc) ? state : "", c.warning) << where;
      expected.push_back(std::to_string(key) + " " + c.outcome);
    }
    EXPECT_THAT(storedOnAnotherConnection(cases), testing::ElementsAreArray(expected));
  }

  // Each key with the text of its value, or "none" where no row was stored.
  std::vector<std::string> storedOnAnotherConnection(std::initializer_list<Stored> cases) {
    Env otherEnv;
    DerbyConnection other(otherEnv);
    std::vector<std::string> seen;
    for (const Stored& c : cases) {
      const int key = int(&c - cases.begin());
      Stmt query(other);
      // The server has no text of a DOUBLE: the shortest text of the number.
      const bool real = c.column == "f";
      const std::string text = real ? c.column : "TRIM(CAST(" + c.column + " AS CHAR(60)))";
      EXPECT_EQ(SQLExecDirect(query,
                              sqlText("SELECT " + text + " FROM " + table +
                                      " WHERE k = " + std::to_string(key)),
                              SQL_NTS),
                SQL_SUCCESS)
          << query.message();
      char value[100] = {};
      double number = 0;
      SQLLEN length = 0;
      if (real) {
        SQLBindCol(query, 1, SQL_C_DOUBLE, &number, 0, &length);
      } else {
        SQLBindCol(query, 1, SQL_C_CHAR, value, sizeof value, &length);
      }
      const SQLRETURN rc = SQLFetch(query);
      if (real) std::to_chars(value, value + sizeof value - 1, number);
      const std::string got = rc == SQL_NO_DATA         ? "none"
                              : length == SQL_NULL_DATA ? "null"
                                                        : std::string(value);
      seen.push_back(std::to_string(key) + " " + got);
    }
    return seen;
  }

  std::string table;
};

TEST_F(StoredConversions, TextIntoNumbersIsANumericLiteralOrRefused) {
  expectStored({
      // Empty and blank text is no number.
      {"i", SQL_C_CHAR, SQL_INTEGER, 0, 0, "", "22018"},
      {"i", SQL_C_CHAR, SQL_INTEGER, 0, 0, "   ", "22018"},
      {"i", SQL_C_WCHAR, SQL_INTEGER, 0, 0, "", "22018"},
      {"i", SQL_C_WCHAR, SQL_INTEGER, 0, 0, wide("  "), "22018"},
      {"s", SQL_C_CHAR, SQL_SMALLINT, 0, 0, "", "22018"},
      {"n", SQL_C_CHAR, SQL_DECIMAL, 31, 5, "", "22018"},
      {"n", SQL_C_CHAR, SQL_DECIMAL, 31, 5, " ", "22018"},
      {"f", SQL_C_CHAR, SQL_DOUBLE, 0, 0, "", "22018"},
      {"f", SQL_C_CHAR, SQL_DOUBLE, 0, 0, " 2.5e1 ", "25"},
      {"bo", SQL_C_CHAR, SQL_BIT, 0, 0, "", "22018"},
      {"i", SQL_C_CHAR, SQL_INTEGER, 0, 0, "12x", "22018"},
      {"n", SQL_C_CHAR, SQL_DECIMAL, 31, 5, "1.2.3", "22018"},
      // Numeric literals, with blanks about them.
      {"i", SQL_C_CHAR, SQL_INTEGER, 0, 0, " 12 ", "12"},
      {"i", SQL_C_CHAR, SQL_INTEGER, 0, 0, "+5", "5"},
      {"i", SQL_C_CHAR, SQL_INTEGER, 0, 0, "1e3", "1000"},
      {"n", SQL_C_CHAR, SQL_DECIMAL, 31, 5, "1.5e3", "1500.00000"},
      {"n", SQL_C_WCHAR, SQL_DECIMAL, 31, 5, wide("-2.5E-2"), "-0.02500"},
      // Fraction digits that a DECIMAL can't hold are refused, not dropped; an integer warns.
      {"n0", SQL_C_CHAR, SQL_DECIMAL, 31, 0, "0.5", "22001"},
      {"n3", SQL_C_CHAR, SQL_DECIMAL, 5, 2, "123.456", "22001"},
      {"n3", SQL_C_CHAR, SQL_DECIMAL, 5, 2, "123.450", "123.450"},
      {"n0", SQL_C_CHAR, SQL_DECIMAL, 31, 0, "7.000", "7"},
      {"i", SQL_C_CHAR, SQL_INTEGER, 0, 0, "3.7", "3", "01004"},
      {"i", SQL_C_CHAR, SQL_INTEGER, 0, 0, "3.0", "3"},
      {"n", SQL_C_CHAR, SQL_DECIMAL, 31, 5, "1.000001", "22001"},
  });
}

TEST_F(StoredConversions, GuidsAndIntervalsAreStoredAsTextAndExactNumbers) {
  const auto days = [](bool negative, SQLUINTEGER day) {
    return bytesOf(daySecond(SQL_IS_DAY, negative, {day, 0, 0, 0, 0}));
  };
  expectStored({
      {"v", SQL_C_GUID, SQL_VARCHAR, 36, 0, bytesOf(guid), "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
      {"v", SQL_C_GUID, SQL_CHAR, 36, 0, bytesOf(guid), "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
      {"i", SQL_C_GUID, SQL_INTEGER, 0, 0, bytesOf(guid), "07006"},
      {"i", SQL_C_INTERVAL_DAY, SQL_INTEGER, 0, 0, days(true, 12), "-12"},
      {"n0", SQL_C_INTERVAL_YEAR, SQL_DECIMAL, 31, 0, bytesOf(yearMonth(SQL_IS_YEAR, false, 2024)),
       "2024"},
      {"s", SQL_C_INTERVAL_DAY, SQL_SMALLINT, 0, 0, days(false, 40000), "22003"},
      {"i", SQL_C_INTERVAL_HOUR_TO_MINUTE, SQL_INTEGER, 0, 0,
       bytesOf(daySecond(SQL_IS_HOUR_TO_MINUTE, false, {0, 1, 2, 0, 0})), "07006"},
      {"v", SQL_C_INTERVAL_YEAR_TO_MONTH, SQL_VARCHAR, 40, 0,
       bytesOf(yearMonth(SQL_IS_YEAR_TO_MONTH, true, 3, 2)), "INTERVAL '-3-02' YEAR TO MONTH"},
      {"v", SQL_C_INTERVAL_DAY_TO_SECOND, SQL_VARCHAR, 40, 0,
       bytesOf(daySecond(SQL_IS_DAY_TO_SECOND, false, {1, 2, 3, 4, 500000})),
       "INTERVAL '1 02:03:04.5' DAY TO SECOND"},
      {"v", SQL_C_INTERVAL_YEAR_TO_MONTH, SQL_VARCHAR, 40, 0,
       bytesOf(yearMonth(SQL_IS_YEAR_TO_MONTH, false, 1, 12)), "22015"},
      {"f", SQL_C_INTERVAL_DAY, SQL_DOUBLE, 0, 0, days(false, 1), "07006"},
      // An interval SQL type is ODBC's, but held by no server that the driver serves.
      {"v", SQL_C_CHAR, SQL_INTERVAL_DAY, 10, 0, "5", "HYC00"},
      {"v", SQL_C_INTERVAL_DAY, SQL_INTERVAL_DAY, 10, 0, days(false, 5), "HYC00"},
  });
}

// Text for a number is a numeric literal, with a period, in an application whose locale writes a
// comma; the locale's comma only where the connection asks for it.
TEST_F(StoredConversions, TextForANumberTakesAPeriodWhateverTheLocale) {
  static constexpr AppCodePage germanUtf8{"de_DE UTF-8", "de_DE", "UTF-8", "UTF-8"};
  const AsApplicationOf application(germanUtf8);
  if (!application.active()) GTEST_SKIP() << "no de_DE UTF-8 locale can be built here";
  Env localEnv;
  DerbyConnection local(localEnv);
  expectStored(
      {
          {"n", SQL_C_CHAR, SQL_DECIMAL, 31, 5, "1.5", "1.50000"},
          {"n", SQL_C_WCHAR, SQL_DECIMAL, 31, 5, wide("-0.25"), "-0.25000"},
          {"f", SQL_C_CHAR, SQL_DOUBLE, 0, 0, "2.5", "2.5"},
          {"n", SQL_C_CHAR, SQL_DECIMAL, 31, 5, "1,5", "22018"},
          {"f", SQL_C_CHAR, SQL_DOUBLE, 0, 0, "2,5", "22018"},
          {"i", SQL_C_CHAR, SQL_INTEGER, 0, 0, "1,000", "22018"},
      },
      local);
  Stmt clear(dbc);
  ASSERT_EQ(SQLExecDirect(clear, sqlText("DELETE FROM " + table), SQL_NTS), SQL_SUCCESS);
  Env commaEnv;
  DerbyConnection comma(commaEnv, ";Patch2=66");
  expectStored(
      {
          {"n", SQL_C_CHAR, SQL_DECIMAL, 31, 5, "1,5", "1.50000"},
          {"f", SQL_C_WCHAR, SQL_DOUBLE, 0, 0, wide("2,5"), "2.5"},
      },
      comma);
}

// A timestamp as text holds its fraction's digits only where there is a fraction: one whose
// fraction is zero fits a VARCHAR(19).
TEST_F(StoredConversions, ATimestampWithoutAFractionFitsNineteenCharacters) {
  const SQLSMALLINT ts = SQL_C_TYPE_TIMESTAMP;
  expectStored({
      {"v19", ts, SQL_VARCHAR, 19, 0, stamp(0), "2024-01-02 03:04:05"},
      {"v19", ts, SQL_CHAR, 19, 0, stamp(0), "2024-01-02 03:04:05"},
      {"v19", ts, SQL_VARCHAR, 19, 0, stamp(500000000), "22001"},
      {"v", ts, SQL_VARCHAR, 40, 0, stamp(500000000), "2024-01-02 03:04:05.500000"},
      {"v19", SQL_C_CHAR, SQL_VARCHAR, 19, 0, "2024-01-02 03:04:05", "2024-01-02 03:04:05"},
  });
}

// The server's TIMESTAMP field holds nanoseconds: a finer fraction can't be carried, and is
// refused rather than cut, or only warns where the connection asks.
TEST_F(StoredConversions, FractionsOfASecondBeyondTheNanosecondAreNotCutSilently) {
  const SQLSMALLINT ts = SQL_C_TYPE_TIMESTAMP, ext = SQL_C_TYPE_TIMESTAMP_EXT,
                    sqlTs = SQL_TYPE_TIMESTAMP;
  expectStored({
      {"ts", ts, sqlTs, 29, 9, stamp(123456789), "2024-01-02 03:04:05.123456789"},
      {"ts", ts, sqlTs, 29, 9, stamp(1), "2024-01-02 03:04:05.000000001"},
      {"ts", ts, sqlTs, 29, 9, stamp(123456000), "2024-01-02 03:04:05.123456"},
      {"ts", ts, sqlTs, 26, 6, stamp(999999000), "2024-01-02 03:04:05.999999"},
      {"ts", SQL_C_CHAR, sqlTs, 29, 9, "2024-01-02 03:04:05.123456789",
       "2024-01-02 03:04:05.123456789"},
      {"ts", SQL_C_CHAR, sqlTs, 29, 9, "2024-01-02 03:04:05.1234567891", "22008"},
      {"ts", SQL_C_CHAR, sqlTs, 29, 9, "2024-01-02 03:04:05.123456000",
       "2024-01-02 03:04:05.123456"},
      // Picoseconds, whatever digits the parameter is bound with.
      {"ts", ext, sqlTs, 32, 12, stampWithPicoseconds(123456789, 0),
       "2024-01-02 03:04:05.123456789"},
      {"ts", ext, sqlTs, 32, 12, stampWithPicoseconds(123456789, 500), "22008"},
      {"ts", ext, sqlTs, 29, 9, stampWithPicoseconds(123456000, 500), "22008"},
      {"ts", ext, sqlTs, 26, 6, stampWithPicoseconds(123456000, 500), "22008"},
      {"ts", ext, sqlTs, 26, 6, stampWithPicoseconds(123456000, 0), "2024-01-02 03:04:05.123456"},
  });
}

TEST_F(StoredConversions, FractionsBeyondTheNanosecondOnlyWarnWhereTheConnectionAsks) {
  Env warnedEnv;
  DerbyConnection warned(warnedEnv, ";TimestampTruncErrToWarning=1;");
  Stmt insert(warned);
  char stamp[] = "2024-01-02 03:04:05.1234567891";
  SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 29, 9, stamp, 0,
                   nullptr);
  EXPECT_EQ(
      SQLExecDirect(insert, sqlText("INSERT INTO " + table + " (k, ts) VALUES (1, ?)"), SQL_NTS),
      SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(insert.sqlstate(), "01S07");
  Stmt query(dbc);
  ASSERT_EQ(SQLExecDirect(query, sqlText("SELECT CAST(ts AS CHAR(29)) FROM " + table), SQL_NTS),
            SQL_SUCCESS);
  char text[30] = {};
  SQLBindCol(query, 1, SQL_C_CHAR, text, sizeof text, nullptr);
  ASSERT_EQ(SQLFetch(query), SQL_SUCCESS);
  EXPECT_EQ(std::string(text), "2024-01-02 03:04:05.123456789");
}

}  // namespace
}  // namespace zn8::test
