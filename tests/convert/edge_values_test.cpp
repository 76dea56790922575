// Dates and times at their edges, and hexadecimal text for binary columns, on the real server: a
// structure whose fields make no date or time is refused with 22007, and text that isn't
// hexadecimal with 22018. What is stored is read back on another connection; text is tried as
// UTF-8 and as ISO-8859-1.
#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/app_code_page.h"
#include "support/derby_connection.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

template <class Value>
std::string bytesOf(const Value& value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// UTF-8 text as the bytes of SQL_C_WCHAR.
std::string wide(std::string_view utf8) {
  const std::u16string text = utf16Of(utf8);
  return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
}

// A SQLSTATE stands for itself in a row's outcome.
bool isRefusal(const std::string& outcome) {
  return outcome.size() == 5 && outcome.find_first_of(" .-:") == std::string::npos;
}

struct Stored {
  std::string column;  // of the table below
  SQLSMALLINT cType, sqlType;
  SQLULEN size;
  SQLSMALLINT digits;
  std::string value;    // the bytes of the application's buffer
  std::string outcome;  // the text that the server holds, or the SQLSTATE of the refusal
};

constexpr AppCodePage utf8Page{"UTF-8", nullptr, "1208", "UTF-8"};
const AppCodePage* const applicationPages[] = {&utf8Page, &latin1};

class EdgeValues : public testing::TestWithParam<const AppCodePage*> {
 protected:
  static void SetUpTestSuite() {
    table_ = createOwnTable("EDGE",
                            "k INT, d DATE, t TIME, ts TIMESTAMP, v VARCHAR(40), "
                            "b VARCHAR(8) FOR BIT DATA, c CHAR(4) FOR BIT DATA");
  }

  void SetUp() override {
    application_ = std::make_unique<AsApplicationOf>(*GetParam());
    if (!application_->active()) GTEST_SKIP() << "no " << GetParam()->name << " locale";
    env_ = std::make_unique<Env>();
    dbc_ = std::make_unique<DerbyConnection>(*env_);
    Stmt clear(*dbc_);
    const SQLRETURN cleared = SQLExecDirect(clear, sqlText("DELETE FROM " + table_), SQL_NTS);
    ASSERT_TRUE(cleared == SQL_SUCCESS || cleared == SQL_NO_DATA) << clear.message();
  }

  void TearDown() override {
    dbc_.reset();
    env_.reset();
    application_.reset();
  }

  // Each value under a key of its own; what is stored is read on another connection, as text
  // (binary columns as their hexadecimal digits).
  void expectStored(std::initializer_list<Stored> cases) {
    std::vector<std::string> expected, seen;
    for (const Stored& c : cases) {
      const int key = int(&c - cases.begin());
      const std::string where = "case " + std::to_string(key) + " " + c.column;
      Stmt insert(*dbc_);
      SQLINTEGER k = key;
      std::string buffer = c.value;
      SQLLEN length = SQLLEN(buffer.size());
      SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
      ASSERT_EQ(SQLBindParameter(insert, 2, SQL_PARAM_INPUT, c.cType, c.sqlType, c.size, c.digits,
                                 buffer.data(), length, &length),
                SQL_SUCCESS)
          << where << ": " << insert.message();
      const SQLRETURN rc = SQLExecDirect(
          insert, sqlText("INSERT INTO " + table_ + " (k, " + c.column + ") VALUES (?, ?)"),
          SQL_NTS);
      if (isRefusal(c.outcome)) {
        EXPECT_EQ(rc, SQL_ERROR) << where;
        EXPECT_EQ(insert.sqlstate(), c.outcome) << where << ": " << insert.message();
        expected.push_back(std::to_string(key) + " none");
      } else {
        EXPECT_EQ(rc, SQL_SUCCESS) << where << ": " << insert.message();
        expected.push_back(std::to_string(key) + " " + c.outcome);
      }
    }
    Env otherEnv;
    DerbyConnection other(otherEnv);
    for (const Stored& c : cases) {
      const int key = int(&c - cases.begin());
      const bool binary = c.column == "b" || c.column == "c";
      const std::string text = binary ? c.column : "TRIM(CAST(" + c.column + " AS CHAR(40)))";
      Stmt query(other);
      EXPECT_EQ(SQLExecDirect(query,
                              sqlText("SELECT " + text + " FROM " + table_ +
                                      " WHERE k = " + std::to_string(key)),
                              SQL_NTS),
                SQL_SUCCESS)
          << query.message();
      char value[100] = {};
      SQLLEN got = 0;
      SQLBindCol(query, 1, SQL_C_CHAR, value, sizeof value, &got);
      const SQLRETURN rc = SQLFetch(query);
      seen.push_back(std::to_string(key) + " " +
                     (rc == SQL_NO_DATA      ? "none"
                      : got == SQL_NULL_DATA ? "null"
                                             : value));
    }
    EXPECT_THAT(seen, testing::ElementsAreArray(expected));
  }

  struct ReadBack {
    SQLSMALLINT cType;
    SQLULEN size;
    SQLSMALLINT digits;
    std::string value;        // the bytes of the application's buffer, bound as a timestamp
    std::string text;         // read back as SQL_C_CHAR and as SQL_C_WCHAR
    SQLUINTEGER nanoseconds;  // read back as SQL_C_TYPE_TIMESTAMP's fraction
  };

  // Each value stored in the timestamp column under a key of its own, then read on another
  // connection as a structure (bound), as narrow and as wide text (SQLGetData).
  void expectReadBack(std::initializer_list<ReadBack> cases) {
    for (const ReadBack& c : cases) {
      const int key = int(&c - cases.begin());
      Stmt insert(*dbc_);
      SQLINTEGER k = key;
      std::string buffer = c.value;
      SQLLEN length = SQLLEN(buffer.size());
      SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
      SQLBindParameter(insert, 2, SQL_PARAM_INPUT, c.cType, SQL_TYPE_TIMESTAMP, c.size, c.digits,
                       buffer.data(), length, &length);
      EXPECT_EQ(SQLExecDirect(insert, sqlText("INSERT INTO " + table_ + " (k, ts) VALUES (?, ?)"),
                              SQL_NTS),
                SQL_SUCCESS)
          << "case " << key << ": " << insert.message();
    }
    Env otherEnv;
    DerbyConnection other(otherEnv);
    std::vector<std::string> expected, seen;
    for (const ReadBack& c : cases) {
      const std::string key = std::to_string(int(&c - cases.begin()));
      expected.push_back(key + " " + c.text + " " + c.text + " " + std::to_string(c.nanoseconds));
      Stmt query(other);
      ASSERT_EQ(
          SQLExecDirect(query, sqlText("SELECT ts, ts, ts FROM " + table_ + " WHERE k = " + key),
                        SQL_NTS),
          SQL_SUCCESS)
          << query.message();
      SQL_TIMESTAMP_STRUCT value{};
      SQLBindCol(query, 1, SQL_C_TYPE_TIMESTAMP, &value, sizeof value, nullptr);
      if (SQLFetch(query) != SQL_SUCCESS) {
        seen.push_back(key + " none");
        continue;
      }
      char narrow[64] = {};
      char16_t wideText[64] = {};
      SQLLEN got = 0;
      EXPECT_EQ(SQLGetData(query, 2, SQL_C_CHAR, narrow, sizeof narrow, &got), SQL_SUCCESS)
          << query.message();
      EXPECT_EQ(SQLGetData(query, 3, SQL_C_WCHAR, wideText, sizeof wideText, &got), SQL_SUCCESS)
          << query.message();
      std::string wideAsNarrow;
      for (const char16_t* at = wideText; *at; ++at) wideAsNarrow.push_back(char(*at));
      seen.push_back(key + " " + narrow + " " + wideAsNarrow + " " +
                     std::to_string(value.fraction));
    }
    EXPECT_THAT(seen, testing::ElementsAreArray(expected));

    // The column holds nine digits: a size of 29, and nine decimal digits.
    Stmt described(other);
    ASSERT_EQ(SQLPrepare(described, sqlText("SELECT ts FROM " + table_), SQL_NTS), SQL_SUCCESS);
    SQLULEN size = 0;
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLLEN precision = 0;
    ASSERT_EQ(SQLDescribeCol(described, 1, nullptr, 0, nullptr, &type, &size, &digits, &nullable),
              SQL_SUCCESS);
    SQLColAttribute(described, 1, SQL_DESC_PRECISION, nullptr, 0, nullptr, &precision);
    EXPECT_EQ(std::to_string(type) + " " + std::to_string(size) + " " + std::to_string(digits) +
                  " " + std::to_string(precision),
              std::to_string(SQL_TYPE_TIMESTAMP) + " 29 9 9");
    // And so is a parameter for it, which takes nine digits as a timestamp.
    Stmt insert(other);
    ASSERT_EQ(SQLPrepare(insert, sqlText("INSERT INTO " + table_ + " (ts) VALUES (?)"), SQL_NTS),
              SQL_SUCCESS);
    ASSERT_EQ(SQLDescribeParam(insert, 1, &type, &size, &digits, &nullable), SQL_SUCCESS);
    EXPECT_EQ(std::to_string(type) + " " + std::to_string(size) + " " + std::to_string(digits),
              std::to_string(SQL_TYPE_TIMESTAMP) + " 29 9");
  }

 private:
  static inline std::string table_;
  std::unique_ptr<AsApplicationOf> application_;
  std::unique_ptr<Env> env_;
  std::unique_ptr<DerbyConnection> dbc_;
};

// A structure whose fields make no date or time is no valid value (22007), whichever column it
// is bound for: year 0, month 13, day 32, hour 24, minute 60, second 60.
TEST_P(EdgeValues, StructuresBeyondTheirFieldsAreNoValidValue) {
  const auto date = [](SQLSMALLINT year, SQLUSMALLINT month, SQLUSMALLINT day) {
    return bytesOf(SQL_DATE_STRUCT{year, month, day});
  };
  const auto time = [](SQLUSMALLINT hour, SQLUSMALLINT minute, SQLUSMALLINT second) {
    return bytesOf(SQL_TIME_STRUCT{hour, minute, second});
  };
  const auto timestamp = [](SQLSMALLINT year, SQLUSMALLINT month, SQLUSMALLINT hour,
                            SQLUSMALLINT minute) {
    return bytesOf(SQL_TIMESTAMP_STRUCT{year, month, 2, hour, minute, 5, 0});
  };
  const SQLSMALLINT d = SQL_C_TYPE_DATE, t = SQL_C_TYPE_TIME, ts = SQL_C_TYPE_TIMESTAMP;
  expectStored({
      {"d", d, SQL_TYPE_DATE, 0, 0, date(0, 1, 2), "22007"},
      {"d", d, SQL_TYPE_DATE, 0, 0, date(2024, 13, 2), "22007"},
      {"d", d, SQL_TYPE_DATE, 0, 0, date(2024, 1, 32), "22007"},
      {"d", d, SQL_TYPE_DATE, 0, 0, date(10000, 1, 2), "22007"},
      {"d", d, SQL_TYPE_DATE, 0, 0, date(2023, 2, 29), "22007"},
      {"d", d, SQL_TYPE_DATE, 0, 0, date(2024, 2, 29), "2024-02-29"},
      {"v", d, SQL_VARCHAR, 40, 0, date(2024, 13, 2), "22007"},
      {"ts", d, SQL_TYPE_TIMESTAMP, 26, 6, date(0, 1, 2), "22007"},
      {"t", t, SQL_TYPE_TIME, 0, 0, time(24, 0, 0), "22007"},
      {"t", t, SQL_TYPE_TIME, 0, 0, time(12, 60, 0), "22007"},
      {"t", t, SQL_TYPE_TIME, 0, 0, time(12, 0, 60), "22007"},
      {"t", t, SQL_TYPE_TIME, 0, 0, time(23, 59, 59), "23:59:59"},
      {"v", t, SQL_VARCHAR, 40, 0, time(24, 0, 0), "22007"},
      {"ts", t, SQL_TYPE_TIMESTAMP, 26, 6, time(24, 0, 0), "22007"},
      {"ts", ts, SQL_TYPE_TIMESTAMP, 26, 6, timestamp(2024, 1, 23, 59), "2024-01-02 23:59:05.0"},
      {"ts", ts, SQL_TYPE_TIMESTAMP, 26, 6, timestamp(0, 1, 3, 4), "22007"},
      {"ts", ts, SQL_TYPE_TIMESTAMP, 26, 6, timestamp(2024, 13, 3, 4), "22007"},
      {"ts", ts, SQL_TYPE_TIMESTAMP, 26, 6, timestamp(2024, 1, 24, 0), "22007"},
      {"ts", ts, SQL_TYPE_TIMESTAMP, 26, 6, timestamp(2024, 1, 3, 60), "22007"},
      {"d", ts, SQL_TYPE_DATE, 0, 0, timestamp(2024, 13, 0, 0), "22007"},
      {"v", ts, SQL_VARCHAR, 40, 0, timestamp(2024, 1, 3, 60), "22007"},
  });
}

// The server's TIMESTAMP holds nanoseconds: seven to nine fraction digits, of a structure or of
// text bound as a timestamp with as many decimal digits, are stored whole. A fraction finer than
// the digits bound, or than the nanosecond, is refused rather than cut.
TEST_P(EdgeValues, NanosecondsReachTheColumnWhole) {
  const auto stamp = [](SQLUINTEGER fraction) {
    return bytesOf(SQL_TIMESTAMP_STRUCT{2024, 1, 2, 3, 4, 5, fraction});
  };
  const SQLSMALLINT ts = SQL_C_TYPE_TIMESTAMP, sqlTs = SQL_TYPE_TIMESTAMP;
  const SQLSMALLINT ch = SQL_C_CHAR, wch = SQL_C_WCHAR;
  expectStored({
      {"ts", ts, sqlTs, 27, 7, stamp(123456700), "2024-01-02 03:04:05.1234567"},
      {"ts", ts, sqlTs, 28, 8, stamp(123456780), "2024-01-02 03:04:05.12345678"},
      {"ts", ts, sqlTs, 29, 9, stamp(123456789), "2024-01-02 03:04:05.123456789"},
      {"ts", ts, sqlTs, 29, 9, stamp(1), "2024-01-02 03:04:05.000000001"},
      {"ts", ts, sqlTs, 26, 6, stamp(999999000), "2024-01-02 03:04:05.999999"},
      {"ts", ts, sqlTs, 26, 6, stamp(123456789), "22008"},
      {"ts", ch, sqlTs, 26, 6, "2024-01-02 03:04:05.123456789", "22008"},
      {"ts", ch, sqlTs, 27, 7, "2024-01-02 03:04:05.1234567", "2024-01-02 03:04:05.1234567"},
      {"ts", ch, sqlTs, 28, 8, "2024-01-02 03:04:05.12345678", "2024-01-02 03:04:05.12345678"},
      {"ts", ch, sqlTs, 29, 9, "2024-01-02 03:04:05.123456789", "2024-01-02 03:04:05.123456789"},
      {"ts", ch, sqlTs, 29, 9, "2024-01-02-03.04.05.987654321", "2024-01-02 03:04:05.987654321"},
      {"ts", wch, sqlTs, 29, 9, wide("2024-01-02 03:04:05.000000009"),
       "2024-01-02 03:04:05.000000009"},
      {"ts", ch, sqlTs, 29, 9, "2024-01-02 03:04:05.1234567891", "22008"},
      {"ts", ch, sqlTs, 29, 9, "2024-01-02 03:04:05.1234567890", "2024-01-02 03:04:05.123456789"},
  });
}

// What was stored with seven to nine fraction digits reads back whole on another connection: as
// a structure's nanoseconds, and as text of nine digits, narrow and wide. A value of whole
// microseconds keeps its six. The column is described with the nine digits that it holds.
TEST_P(EdgeValues, NanosecondsReadBackWhole) {
  const auto stamp = [](SQLUINTEGER fraction) {
    return bytesOf(SQL_TIMESTAMP_STRUCT{2024, 1, 2, 3, 4, 5, fraction});
  };
  const SQLSMALLINT ts = SQL_C_TYPE_TIMESTAMP, ch = SQL_C_CHAR, wch = SQL_C_WCHAR;
  expectReadBack({
      // C type, size, digits, value bound; read back as text, and as the fraction
      {ts, 27, 7, stamp(123456700), "2024-01-02 03:04:05.123456700", 123456700},
      {ts, 28, 8, stamp(123456780), "2024-01-02 03:04:05.123456780", 123456780},
      {ts, 29, 9, stamp(123456789), "2024-01-02 03:04:05.123456789", 123456789},
      {ts, 29, 9, stamp(1), "2024-01-02 03:04:05.000000001", 1},
      {ts, 26, 6, stamp(123456000), "2024-01-02 03:04:05.123456", 123456000},
      {ts, 26, 6, stamp(0), "2024-01-02 03:04:05.000000", 0},
      {ch, 27, 7, "2024-01-02 03:04:05.7654321", "2024-01-02 03:04:05.765432100", 765432100},
      {ch, 28, 8, "2024-01-02 03:04:05.87654321", "2024-01-02 03:04:05.876543210", 876543210},
      {ch, 29, 9, "2024-01-02 03:04:05.987654321", "2024-01-02 03:04:05.987654321", 987654321},
      {wch, 29, 9, wide("2024-01-02 03:04:05.000000009"), "2024-01-02 03:04:05.000000009", 9},
      {wch, 27, 7, wide("2024-01-02 03:04:05.1000001"), "2024-01-02 03:04:05.100000100", 100000100},
  });
}

// Text for a binary column is pairs of hexadecimal digits; anything else is no value of the
// column's type (22018), narrow or wide.
TEST_P(EdgeValues, TextThatIsNotHexadecimalIsNoBinaryValue) {
  const SQLSMALLINT ch = SQL_C_CHAR, wch = SQL_C_WCHAR;
  expectStored({
      {"b", ch, SQL_VARBINARY, 8, 0, "C3A9", "C3A9"},
      {"b", wch, SQL_VARBINARY, 8, 0, wide("00ff10"), "00FF10"},
      {"c", ch, SQL_BINARY, 4, 0, "0102", "01022020"},
      {"b", ch, SQL_VARBINARY, 8, 0, "zz", "22018"},
      {"b", ch, SQL_VARBINARY, 8, 0, "C3G9", "22018"},
      {"b", ch, SQL_VARBINARY, 8, 0, "C3A", "22018"},
      {"b", ch, SQL_VARBINARY, 8, 0, "\xE9\xE9", "22018"},
      {"b", wch, SQL_VARBINARY, 8, 0, wide("\u00e9\u00e9"), "22018"},
      {"b", wch, SQL_VARBINARY, 8, 0, wide("0x"), "22018"},
      {"c", ch, SQL_BINARY, 4, 0, "-1", "22018"},
  });
}

INSTANTIATE_TEST_SUITE_P(Applications, EdgeValues, testing::ValuesIn(applicationPages),
                         [](const auto& info) {
                           std::string name = info.param->name;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace zn8::test
