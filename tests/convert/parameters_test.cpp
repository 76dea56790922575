// Parameter values of every scalar C type, sent to the real server and read back as it stored them.
#include <gmock/gmock.h>

#include <atomic>
#include <charconv>
#include <cstring>
#include <random>
#include <variant>

#include "support/derby_connection.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

// The bytes of a value in memory, as an application's buffer would hold them. Value must be
// trivially copyable, as the ODBC structures are.
template <class Value>
std::string bytesOf(Value value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// The number is the magnitude divided by ten to the power of the scale: 12345 with scale 2 is
// 123.45. ODBC wants the magnitude least significant byte first, which is what the copy gives on a
// little-endian machine, and a sign of 1 for positive. The upper 8 bytes of val stay zero.
SQL_NUMERIC_STRUCT numeric(uint64_t magnitude, bool negative, SQLSCHAR scale) {
  SQL_NUMERIC_STRUCT value{};
  value.precision = 31;
  value.scale = scale;
  value.sign = negative ? 0 : 1;
  std::memcpy(value.val, &magnitude, sizeof magnitude);
  return value;
}

// One value to insert into one column. An empty warning demands a plain SQL_SUCCESS, so a case
// that loses digits with a warning has to name its SQLSTATE.
struct Case {
  std::string column;
  SQLSMALLINT cType;
  SQLSMALLINT sqlType;
  std::string value;    // the bytes of the buffer
  std::string outcome;  // what the server holds as text, or the SQLSTATE of the refusal
  std::string warning = {};
};

// A connection that is made before its first statement.
using Connection = DerbyConnection;

// Each test gets a connection and a table of its own, and a case is one row in it. expectStored
// runs the cases through roundTrip, which inserts by a bound parameter and reads back by a
// separate statement, so what is compared is the server's copy and not the driver's buffer.
class Parameters : public ::testing::Test {
 protected:
  void SetUp() override {
    table = ownName("P");
    // The column n keeps five fraction digits, which leaves 26 of its 31 for the whole part. The
    // limits in the cases follow from these column types.
    const SQLRETURN created =
        exec("CREATE TABLE " + table +
             " (k INTEGER, i INTEGER, s SMALLINT, b BIGINT, d DOUBLE, r REAL,"
             " n DECIMAL(31, 5), dt DATE, tm TIME, ts TIMESTAMP, v VARCHAR(40), c CHAR(12),"
             " bo BOOLEAN)");
    ASSERT_EQ(created, SQL_SUCCESS) << stmt.message();
  }

  SQLRETURN exec(const std::string& sql) { return SQLExecDirect(stmt, sqlText(sql), SQL_NTS); }

  // Inserts the value under a key of its own; the text that the server holds, or the SQLSTATE.
  std::string roundTrip(const Case& c, int key, std::string& warning) {
    // A new statement for each case, so that no binding or diagnostic of the one before remains.
    Stmt insert(dbc);
    SQLINTEGER k = key;
    // ODBC takes a pointer to writable memory and reads it at the execute, so the value is copied
    // into a string that lives until then.
    std::string buffer = c.value;
    // The length is given in bytes instead of SQL_NTS, because wide text and structures contain
    // zeros, and an empty text must arrive as length 0.
    SQLLEN length = SQLLEN(buffer.size());
    EXPECT_EQ(
        SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, nullptr),
        SQL_SUCCESS);
    // Size 31 and scale 5 are passed for every type; they are those of the column n.
    EXPECT_EQ(SQLBindParameter(insert, 2, SQL_PARAM_INPUT, c.cType, c.sqlType, 31, 5, buffer.data(),
                               length, &length),
              SQL_SUCCESS)
        << insert.message();
    const std::string sql = "INSERT INTO " + table + " (k, " + c.column + ") VALUES (?, ?)";
    const SQLRETURN rc = SQLExecDirect(insert, sqlText(sql), SQL_NTS);
    // A refused insert has no row to read, so its SQLSTATE is the outcome and the warning stays
    // empty.
    if (!SQL_SUCCEEDED(rc)) return insert.sqlstate();
    warning = rc == SQL_SUCCESS_WITH_INFO ? insert.sqlstate() : "";

    Stmt query(dbc);
    const std::string where = " FROM " + table + " WHERE k = " + std::to_string(key);
    if (c.column == "d" || c.column == "r")
      return doubleText(query, "SELECT CAST(" + c.column + " AS DOUBLE)" + where);
    // The cast pads the text to 60 characters, and TRIM takes the blanks away again so that it can
    // be compared with the outcome.
    const std::string select = "SELECT TRIM(CAST(" + c.column + " AS CHAR(60)))" + where;
    EXPECT_EQ(SQLExecDirect(query, sqlText(select), SQL_NTS), SQL_SUCCESS) << query.message();
    char text[100] = {};
    SQLLEN textLength = 0;
    EXPECT_EQ(SQLBindCol(query, 1, SQL_C_CHAR, text, sizeof text, &textLength), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
    return text;
  }

  // The server has no text of its floating-point numbers: the shortest text of the double.
  static std::string doubleText(SQLHSTMT query, const std::string& select) {
    EXPECT_EQ(SQLExecDirect(query, sqlText(select), SQL_NTS), SQL_SUCCESS);
    double value = 0;
    EXPECT_EQ(SQLBindCol(query, 1, SQL_C_DOUBLE, &value, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(query), SQL_SUCCESS);
    char text[32] = {};
    // Without a format or precision, to_chars gives the shortest text that reads back as the same
    // double, so 0.5 is "0.5". It writes no terminator; the zeroed array supplies it, and 32
    // characters are more than the longest such text needs.
    std::to_chars(text, text + sizeof text, value);
    return text;
  }

  // The place of a case in the list is its key in the table and its number in a failure message.
  // Keys start at 0 on each call, so a second call in the same test would meet the rows of the
  // first.
  void expectStored(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      const int key = int(&c - cases.begin());
      std::string warning;
      EXPECT_EQ(roundTrip(c, key, warning), c.outcome) << "case " << key << " " << c.column;
      EXPECT_EQ(warning, c.warning) << "case " << key << " " << c.column;
    }
  }

  // Each handle is made from the one above it, and members are destroyed in reverse, so the
  // statement goes before its connection and the connection before its environment. Their order
  // must stay.
  Env env;
  Connection dbc{env};
  Stmt stmt{dbc};
  std::string table;
};

// Losing a fraction and losing whole digits are told apart. Text "3.7" is stored as 3 with warning
// 01004, while a double loses its fraction silently: -2147483648.9 still fits as -2147483648. A
// whole part out of range is 22003, and text that is no number, the empty one included, is 22018.
// The float nearest the upper limit is 2147483648, one too many, and it is stored as 2147483647.
TEST_F(Parameters, NumbersAreStoredOrRefusedAtTheirLimits) {
  // For n, 27 whole digits are one more than the column has and give 22003, whereas too long a
  // fraction in text gives 22001. The same loss from a numeric structure is silent: 1.23456789 is
  // stored as 1.23456. As text a double takes 19 characters, which CHAR(12) refuses, and a float
  // 11, which fit. The byte C8 is 200 or -56, depending on the signedness of the C type.
  expectStored({
      {"i", SQL_C_CHAR, SQL_INTEGER, "  42 ", "42"},
      {"i", SQL_C_CHAR, SQL_INTEGER, "3.7", "3", "01004"},
      {"i", SQL_C_CHAR, SQL_INTEGER, "2147483648", "22003"},
      {"i", SQL_C_CHAR, SQL_INTEGER, "42x", "22018"},
      {"i", SQL_C_CHAR, SQL_INTEGER, "", "22018"},
      {"i", SQL_C_DOUBLE, SQL_INTEGER, bytesOf(1e10), "22003"},
      {"i", SQL_C_DOUBLE, SQL_INTEGER, bytesOf(-2147483648.9), "-2147483648"},
      {"i", SQL_C_DOUBLE, SQL_INTEGER, bytesOf(2147483647.5), "2147483647"},
      {"i", SQL_C_FLOAT, SQL_INTEGER, bytesOf(2147483648.0f), "2147483647"},
      {"s", SQL_C_SHORT, SQL_SMALLINT, bytesOf(int16_t{-32768}), "-32768"},
      {"s", SQL_C_UTINYINT, SQL_SMALLINT, "\xC8", "200"},
      {"s", SQL_C_STINYINT, SQL_SMALLINT, "\xC8", "-56"},
      {"s", SQL_C_BIT, SQL_SMALLINT, "\x01", "1"},
      // A bool as pyodbc binds it: a truth value, not a byte string.
      {"s", SQL_C_BIT, SQL_BIT, "\x01", "1"},
      {"bo", SQL_C_BIT, SQL_BIT, "\x01", "true"},
      {"bo", SQL_C_BIT, SQL_BIT, std::string(1, '\0'), "false"},
      {"bo", SQL_C_CHAR, SQL_BIT, "1", "true"},
      {"s", SQL_C_WCHAR, SQL_SMALLINT,
       std::string(" \0-\0"
                   "1\0"
                   "7\0",
                   8),
       "-17"},
      {"s", SQL_C_WCHAR, SQL_SMALLINT, std::string("1\0\xAC\x20", 4), "22018"},
      {"s", SQL_C_LONG, SQL_INTEGER, bytesOf(int32_t{32768}), "22003"},
      {"b", SQL_C_SBIGINT, SQL_BIGINT, bytesOf(INT64_MAX), "9223372036854775807"},
      {"b", SQL_C_UBIGINT, SQL_BIGINT, bytesOf(UINT64_MAX), "22003"},
      {"b", SQL_C_CHAR, SQL_BIGINT, "-9223372036854775808", "-9223372036854775808"},
      {"d", SQL_C_CHAR, SQL_DOUBLE, "1e400", "22003"},
      {"d", SQL_C_CHAR, SQL_DOUBLE, "-0.25", "-0.25"},
      {"r", SQL_C_DOUBLE, SQL_REAL, bytesOf(1e-40), "22003"},
      {"r", SQL_C_FLOAT, SQL_REAL, bytesOf(0.5f), "0.5"},
      {"n", SQL_C_NUMERIC, SQL_NUMERIC, bytesOf(numeric(12345, true, 2)), "-123.45000"},
      {"n", SQL_C_CHAR, SQL_DECIMAL, "12345678901234567890123456.123456", "22001"},
      {"n", SQL_C_CHAR, SQL_DECIMAL, "123456789012345678901234567", "22003"},
      {"n", SQL_C_LONG, SQL_INTEGER, bytesOf(int32_t{-7}), "-7.00000"},
      {"n", SQL_C_NUMERIC, SQL_NUMERIC, bytesOf(numeric(123456789, false, 8)), "1.23456"},
      {"n", SQL_C_DOUBLE, SQL_DECIMAL, bytesOf(0.1 + 0.2), "0.30000"},
      {"v", SQL_C_LONG, SQL_VARCHAR, bytesOf(int32_t{-5}), "-5"},
      {"v", SQL_C_DOUBLE, SQL_VARCHAR, bytesOf(1.5), "1.50000000000000E+0"},
      {"c", SQL_C_FLOAT, SQL_CHAR, bytesOf(0.25f), "2.500000E-1"},
      {"c", SQL_C_DOUBLE, SQL_CHAR, bytesOf(0.25), "22001"},
  });
}

// A length that claims far more than the buffer holds is checked against the column before the
// value is read: the execute is refused with 22001, and nothing of the buffer beyond its 4 bytes is
// touched (the sanitizers watch the rest).
TEST_F(Parameters, ALengthBeyondItsColumnIsRefusedBeforeTheValueIsRead) {
  // This is 2 to the power of 47 bytes, far above the 40 and 12 characters of the columns.
  constexpr SQLLEN claimed = SQLLEN{1} << 47;
  const struct {
    const char* column;
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
  } cases[] = {
      {"v", SQL_C_CHAR, SQL_VARCHAR},    // in the server's own code set
      {"c", SQL_C_CHAR, SQL_CHAR},       //
      {"v", SQL_C_WCHAR, SQL_WVARCHAR},  // converted on the way
      {"v", SQL_C_BINARY, SQL_VARCHAR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << " " << c.cType);
    Stmt insert(dbc);
    // The four bytes are "ab" in little-endian UTF-16, so the same buffer serves the wide case,
    // and the alignment suits each C type.
    alignas(8) char buffer[4] = {'a', 0, 'b', 0};
    SQLLEN length = claimed;
    // The bind itself succeeds, since the length behind the pointer is read only at the execute.
    // That is where the refusal is expected.
    ASSERT_EQ(SQLBindParameter(insert, 1, SQL_PARAM_INPUT, c.cType, c.sqlType, 40, 0, buffer,
                               sizeof buffer, &length),
              SQL_SUCCESS);
    const std::string sql = "INSERT INTO " + table + " (k, " + c.column + ") VALUES (1, ?)";
    EXPECT_EQ(SQLExecDirect(insert, sqlText(sql), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(insert.sqlstate(), "22001") << insert.message();
  }
  // The refusals must leave no trace in the table. The count starts at -1, so a fetch that
  // delivers nothing can't pass for 0.
  Stmt count(dbc);
  ASSERT_EQ(SQLExecDirect(count, sqlText("SELECT COUNT(*) FROM " + table), SQL_NTS), SQL_SUCCESS);
  SQLINTEGER rows = -1;
  ASSERT_EQ(SQLFetch(count), SQL_SUCCESS);
  EXPECT_EQ(SQLGetData(count, 1, SQL_C_SLONG, &rows, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(rows, 0);
}

// A value may lose a part only if that part is zero. A timestamp goes into a date when its time is
// midnight, and into a time when its fraction is zero; otherwise it is 22008. A value that is no
// date or time at all, such as February 29 of 2001 or month 100, is 22007.
TEST_F(Parameters, DatesAndTimesAreStoredInTheServersForms) {
  // The fraction of a timestamp structure counts nanoseconds, so 70000000 is .070000 and 123456000
  // is .123456. With slashes the month comes first: 02/03/2001 is February 3. Seconds missing from
  // a text are zero, and a date alone becomes midnight. The ".0" in the outcomes is the server's
  // own text for a timestamp of whole seconds, unlike the text that is sent to a character column.
  expectStored({
      {"dt", SQL_C_TYPE_DATE, SQL_TYPE_DATE, bytesOf(SQL_DATE_STRUCT{2024, 2, 29}), "2024-02-29"},
      {"dt", SQL_C_TYPE_DATE, SQL_TYPE_DATE, bytesOf(SQL_DATE_STRUCT{2024, 100, 1}), "22007"},
      {"dt", SQL_C_CHAR, SQL_TYPE_DATE, "{d '2001-02-03'}", "2001-02-03"},
      {"dt", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE,
       bytesOf(SQL_TIMESTAMP_STRUCT{2001, 2, 3, 4, 0, 0, 0}), "22008"},
      {"dt", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE,
       bytesOf(SQL_TIMESTAMP_STRUCT{2001, 2, 3, 0, 0, 0, 0}), "2001-02-03"},
      {"tm", SQL_C_TYPE_TIME, SQL_TYPE_TIME, bytesOf(SQL_TIME_STRUCT{7, 5, 9}), "07:05:09"},
      {"tm", SQL_C_CHAR, SQL_TYPE_TIME, "10:11", "10:11:00"},
      {"tm", SQL_C_CHAR, SQL_TYPE_TIME, "2001-02-03-10.11.12.000000", "10:11:12"},
      {"tm", SQL_C_CHAR, SQL_TYPE_TIME, "2001-02-03-10.11.12.500000", "22008"},
      {"dt", SQL_C_CHAR, SQL_TYPE_DATE, "2001-02-03 00:00:00", "2001-02-03"},
      {"ts", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, "02/03/2001", "2001-02-03 00:00:00.0"},
      {"ts", SQL_C_WCHAR, SQL_TYPE_TIMESTAMP,
       std::string("2\0"
                   "0\0"
                   "0\0"
                   "1\0-\0"
                   "0\0"
                   "2\0-\0"
                   "0\0"
                   "3\0",
                   20),
       "2001-02-03 00:00:00.0"},
      {"tm", SQL_C_CHAR, SQL_TYPE_TIME, "{t '10:11:12 PM'}", "22007"},
      {"ts", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, "2001-02-03 04:05:06.123", "2001-02-03 04:05:06.123"},
      {"ts", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
       bytesOf(SQL_TIMESTAMP_STRUCT{2024, 1, 2, 3, 4, 5, 123456000}), "2024-01-02 03:04:05.123456"},
      {"ts", SQL_C_TYPE_DATE, SQL_TYPE_DATE, bytesOf(SQL_DATE_STRUCT{2000, 2, 29}),
       "2000-02-29 00:00:00.0"},
      {"c", SQL_C_TYPE_DATE, SQL_CHAR, bytesOf(SQL_DATE_STRUCT{2001, 2, 3}), "2001-02-03"},
      // Refused before they are sent: the server would store another date in their place.
      {"dt", SQL_C_TYPE_DATE, SQL_TYPE_DATE, bytesOf(SQL_DATE_STRUCT{2001, 2, 29}), "22007"},
      {"dt", SQL_C_CHAR, SQL_TYPE_DATE, "2001-02-29", "22007"},
      {"dt", SQL_C_TYPE_DATE, SQL_TYPE_DATE, bytesOf(SQL_DATE_STRUCT{2001, 13, 1}), "22007"},
      {"tm", SQL_C_TYPE_TIME, SQL_TYPE_TIME, bytesOf(SQL_TIME_STRUCT{25, 0, 0}), "22007"},
      {"tm", SQL_C_CHAR, SQL_TYPE_TIME, "24:00:01", "22007"},
      {"ts", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
       bytesOf(SQL_TIMESTAMP_STRUCT{2001, 4, 31, 0, 0, 0, 0}), "22007"},
      // A structure's hour ends at 23; only a text names the end of a day.
      {"tm", SQL_C_TYPE_TIME, SQL_TYPE_TIME, bytesOf(SQL_TIME_STRUCT{24, 0, 0}), "22007"},
      {"tm", SQL_C_CHAR, SQL_TYPE_TIME, "24:00:00", "24:00:00"},
      // Timestamp text without fraction digits, alone and in its escape.
      {"ts", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, "1998-05-13 00:01:00", "1998-05-13 00:01:00.0"},
      {"ts", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, "{ts '1998-05-13 00:01:00'}", "1998-05-13 00:01:00.0"},
      {"ts", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, "1998-05-13 00:01", "1998-05-13 00:01:00.0"},
      // As text, whole seconds have no fraction digits; a fraction has all six.
      {"v", SQL_C_TYPE_TIMESTAMP, SQL_VARCHAR,
       bytesOf(SQL_TIMESTAMP_STRUCT{2001, 2, 3, 4, 5, 6, 0}), "2001-02-03 04:05:06"},
      {"v", SQL_C_TYPE_TIMESTAMP, SQL_VARCHAR,
       bytesOf(SQL_TIMESTAMP_STRUCT{2001, 2, 3, 4, 5, 6, 70000000}), "2001-02-03 04:05:06.070000"},
  });
}

TEST_F(Parameters, RandomValuesComeBackUnchanged) {
  // The seed is fixed, and the standard defines this generator's sequence, so each run tests the
  // same 200 rows and a failure can be repeated.
  std::mt19937_64 random(17);
  Stmt insert(dbc);
  ASSERT_EQ(
      SQLPrepare(insert, sqlText("INSERT INTO " + table + " (k, b, d, n) VALUES (?, ?, ?, ?)"),
                 SQL_NTS),
      SQL_SUCCESS)
      << insert.message();
  // These variables are bound by address and read anew at each execute. They must outlive the
  // statement's last execute and be filled before each one.
  SQLINTEGER k = 0;
  int64_t b = 0;
  double d = 0;
  char n[40] = {};
  SQLLEN nLength = SQL_NTS;
  SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
  SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b, 0, nullptr);
  SQLBindParameter(insert, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &d, 0, nullptr);
  // SQL_NTS makes the driver measure the text at each execute, as its length changes from row to
  // row.
  SQLBindParameter(insert, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 31, 5, n, sizeof n,
                   &nLength);
  struct Row {
    int64_t b;
    double d;
    std::string n;
  };
  // A copy of what was sent, needed because b and d are bound again below to receive the results.
  std::vector<Row> rows;
  // The counter is itself the bound key, so the rows are numbered 0 to 199 in the order of the
  // vector.
  for (k = 0; k < 200; ++k) {
    b = int64_t(random());
    // Random bits reach the whole range of exponents. Infinities and NaN are drawn again, and so
    // is anything below 1e-300, which leaves out zero and the subnormal numbers.
    do d = std::bit_cast<double>(random());
    while (!std::isfinite(d) || std::fabs(d) < 1e-300);
    std::string digits = std::to_string(random() % 100000000000000000ull);
    // The point goes before the last five digits, the scale of the column, but never before the
    // first digit: 12345678 becomes 123.45678 and 123 becomes 1.23. The sign is added afterwards,
    // since it would count as a digit here.
    digits.insert(digits.end() - std::min<ptrdiff_t>(5, ptrdiff_t(digits.size()) - 1), '.');
    if (random() % 2) digits = "-" + digits;
    // A sign, 17 digits and a point are at most 19 characters, well within the 40 of the buffer.
    std::strcpy(n, digits.c_str());
    ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS) << insert.message();
    rows.push_back({b, d, digits});
  }
  Stmt query(dbc);
  // Only the order by key makes the n-th fetched row the n-th one sent.
  ASSERT_EQ(SQLExecDirect(query,
                          sqlText("SELECT b, d, CAST(n AS CHAR(40)) FROM " + table + " ORDER BY k"),
                          SQL_NTS),
            SQL_SUCCESS)
      << query.message();
  // One more than the 40 characters of the cast, for the terminator.
  char text[41] = {};
  SQLLEN textLength = 0;
  SQLBindCol(query, 1, SQL_C_SBIGINT, &b, 0, nullptr);
  SQLBindCol(query, 2, SQL_C_DOUBLE, &d, 0, nullptr);
  SQLBindCol(query, 3, SQL_C_CHAR, text, sizeof text, &textLength);
  for (const Row& row : rows) {
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
    EXPECT_EQ(b, row.b);
    // The bits are compared, so a change in the last place of the double fails.
    EXPECT_EQ(std::bit_cast<uint64_t>(d), std::bit_cast<uint64_t>(row.d));
    std::string stored(text);
    // CHAR(40) comes back padded with blanks, which are cut off here.
    stored.erase(stored.find_last_not_of(' ') + 1);
    // The server keeps five fraction digits and drops a zero before the point.
    const double expected = std::stod(row.n), back = std::stod(stored);
    // The texts may differ for the same number, as 1.23 and 1.23000 do, so they are compared as
    // numbers.
    EXPECT_EQ(back, expected) << row.n << " " << stored;
  }
}

}  // namespace
}  // namespace zn8::test
