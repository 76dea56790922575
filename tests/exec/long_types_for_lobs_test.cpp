// Values bound as the long types (as pyodbc binds every long bytes or str) for parameters that the
// server describes as LOBs travel as those LOBs, whatever their length, with the default keywords.
#include <gmock/gmock.h>

#include <atomic>
#include <string>
#include <vector>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

std::string uniqueName() { return ownName("LONGLOB"); }

std::string bytesOf(size_t count) {
  std::string bytes(count, '\0');
  // The i / 253 term keeps the pattern from repeating every 256 bytes, so data shifted by a whole
  // block would show: byte 0 is 0, while byte 256 is 3328 + 1, which masks to 1.
  for (size_t i = 0; i < count; ++i) bytes[i] = char((i * 13 + i / 253) & 0xFF);
  return bytes;
}

// Text of characters of one and two bytes in UTF-8.
std::string textOf(size_t bytes) {
  // Only whole three-byte groups are added, so the result may fall up to two bytes short but never
  // ends inside a character: 40000 gives 39999 bytes.
  std::string text;
  while (text.size() + 3 <= bytes) text += "a\xC3\xA9";
  return text;
}

// Knows only the two characters that textOf produces; any other byte is dropped.
std::string wideOf(const std::string& text) {  // the text above as UTF-16LE
  std::string wide;
  for (size_t i = 0; i < text.size(); ++i) {
    // The explicit length keeps the zero high byte, at which a plain C string would end.
    if (text[i] == 'a') wide += std::string("a\0", 2);
    // The comma keeps ++i under the if, which steps over the second byte of the UTF-8 pair.
    if (text[i] == '\xC3') wide += std::string("\xE9\0", 2), ++i;
  }
  return wide;
}

class LongTypesForLobs : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt create(dbc);
    ASSERT_EQ(runAfterClose(create, "CREATE TABLE " + table +
                                        " (id INTEGER, b BLOB(20M), c CLOB(20M), v VARCHAR(200))"),
              SQL_SUCCESS)
        << create.message();
  }

  // The value of a column of row `id`, as the C type says.
  std::string readBack(int id, const char* column, SQLSMALLINT cType, size_t bytes) {
    Stmt query(dbc);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(runAfterClose(query, "SELECT " + std::string(column) + " FROM " + table +
                                       " WHERE id = " + std::to_string(id)),
              SQL_SUCCESS)
        << query.message();
    if (SQLFetch(query) != SQL_SUCCESS) return "no row";
    // Two spare bytes hold the terminator of either character type; without them a whole value
    // would be reported as truncated.
    std::string value(bytes + 2, '\0');
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(query, 1, cType, value.data(), SQLLEN(value.size()), &length), SQL_SUCCESS)
        << query.message();
    // The length leaves out the terminator and is negative for NULL, which comes back as an empty
    // string.
    value.resize(length < 0 ? 0 : size_t(length));
    return value;
  }

  Env env;
  Dbc dbc{env};
  std::string table = uniqueName();
};

TEST_F(LongTypesForLobs, TravelAsTheLobsThatTheServerDescribes) {
  const std::string blob = bytesOf(40000), clob = textOf(40000), wclob = wideOf(clob);
  struct Case {
    SQLSMALLINT cType, sqlType;
    const char* column;
    // A reference, so the strings above must outlive the cases.
    const std::string& value;
  };
  const Case cases[] = {
      {SQL_C_BINARY, SQL_LONGVARBINARY, "b", blob},
      {SQL_C_CHAR, SQL_LONGVARCHAR, "c", clob},
      {SQL_C_WCHAR, SQL_WLONGVARCHAR, "c", wclob},
  };
  int id = 0;
  for (const Case& c : cases) {
    for (const bool atExecution : {false, true}) {
      for (const bool prepared : {false, true}) {
        SCOPED_TRACE(std::string(c.column) + (atExecution ? ", at execution" : ", bound") +
                     (prepared ? ", prepared" : ", direct"));
        Stmt insert(dbc);
        SQLINTEGER key = ++id;
        // The macro gives -(n) - 100, so 40000 bytes are announced as -40100. The driver reads
        // this variable and the key at execution, so both must live until then.
        SQLLEN length =
            atExecution ? SQL_LEN_DATA_AT_EXEC(SQLLEN(c.value.size())) : SQLLEN(c.value.size());
        SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0,
                         nullptr);
        // At execution the pointer is only a token, never an address to read from.
        SQLBindParameter(insert, 2, SQL_PARAM_INPUT, c.cType, c.sqlType, c.value.size(), 0,
                         atExecution ? SQLPOINTER(2) : SQLPOINTER(c.value.data()),
                         SQLLEN(c.value.size()), &length);
        const std::string sql = "INSERT INTO " + table + " (id, " + c.column + ") VALUES (?, ?)";
        SQLRETURN rc = SQL_ERROR;
        if (prepared) {
          ASSERT_EQ(SQLPrepare(insert, sqlText(sql), SQL_NTS), SQL_SUCCESS) << insert.message();
          rc = SQLExecute(insert);
        } else {
          rc = SQLExecDirect(insert, sqlText(sql), SQL_NTS);
        }
        if (atExecution) {
          SQLPOINTER token = nullptr;
          ASSERT_EQ(rc, SQL_NEED_DATA) << insert.message();
          ASSERT_EQ(SQLParamData(insert, &token), SQL_NEED_DATA) << insert.message();
          // For the UTF-8 text the cut at 20000 falls between the two bytes of a character, since
          // 20000 leaves 2 when divided by 3.
          for (size_t at = 0; at < c.value.size(); at += 10000) {
            ASSERT_EQ(SQLPutData(insert, const_cast<char*>(c.value.data() + at),
                                 SQLLEN(std::min<size_t>(10000, c.value.size() - at))),
                      SQL_SUCCESS);
          }
          // This call completes the insert, so its result replaces SQL_NEED_DATA and the check
          // below serves both ways.
          rc = SQLParamData(insert, &token);
        }
        ASSERT_EQ(rc, SQL_SUCCESS) << insert.message();
        // Compared inside EXPECT_TRUE so that a failure does not print the whole value.
        EXPECT_TRUE(readBack(id, c.column, c.cType, c.value.size()) == c.value);
      }
    }
  }
}

// A parameter that the server describes otherwise keeps the long type's limit; so does every
// parameter where nothing is described.
TEST_F(LongTypesForLobs, OtherwiseKeepTheLongTypesLimit) {
  const std::string text = textOf(40000);
  struct Case {
    const char* keywords;
    const char* column;
  };
  // The first case fails by its column alone, with default keywords; the other two name the CLOB
  // column, so only the keyword makes the difference.
  const Case cases[] = {{"", "v"}, {"DescribeParam=0;", "c"}, {"PromoteLongVarToLOB=0;", "c"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keywords) + c.column);
    // Keywords take effect at connect, so each case needs its own connection; the table comes from
    // the fixture's.
    Dbc other(env);
    ASSERT_EQ(driverConnect(other, Derby::shared().connectionString() + c.keywords), SQL_SUCCESS);
    Stmt insert(other);
    SQLLEN length = SQLLEN(text.size());
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, text.size(), 0,
                     const_cast<char*>(text.data()), length, &length);
    EXPECT_EQ(
        runAfterClose(insert, "INSERT INTO " + table + " (id, " + c.column + ") VALUES (99, ?)"),
        SQL_ERROR);
    EXPECT_EQ(insert.sqlstate(), "22001");
  }
}

}  // namespace
}  // namespace zn8::test
