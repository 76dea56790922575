// An application whose locale writes numbers with a decimal comma, and that asks for its locale's
// mark (Patch2=66): the driver gives it DECIMAL and DOUBLE values as text with a comma, and reads
// its text with a comma back as the same numbers.
#include <gmock/gmock.h>

#include "support/app_code_page.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

inline constexpr AppCodePage germanUtf8{"de_DE UTF-8", "de_DE", "UTF-8", "UTF-8"};

struct Value {
  std::string given;   // the application's text, with a comma
  std::string asText;  // the DECIMAL(31,5) fetched as text on the application's connection
  std::string stored;  // the DECIMAL(31,5) as the server writes it
  double number;       // the DOUBLE
};

const std::vector<Value> values = {
    {"-1,5", "-1,50000", "-1.50000", -1.5},
    {"0", "0,00000", "0.00000", 0},
    {"0,25", "0,25000", "0.25000", 0.25},
    {"-0,00001", "-0,00001", "-0.00001", -0.00001},
    {"42", "42,00000", "42.00000", 42},
    {"12345678901234567890123456,12345", "12345678901234567890123456,12345",
     "12345678901234567890123456.12345", 12345678901234567890123456.12345},
    {"-99999999999999999999999999,99999", "-99999999999999999999999999,99999",
     "-99999999999999999999999999.99999", -99999999999999999999999999.99999},
};

std::string textOf(SQLHSTMT stmt, SQLUSMALLINT column) {
  char text[64] = {};
  SQLLEN length = 0;
  if (!SQL_SUCCEEDED(SQLGetData(stmt, column, SQL_C_CHAR, text, sizeof text, &length)))
    return "error";
  return length == SQL_NULL_DATA ? "null" : text;
}

TEST(DecimalComma, TextWithTheLocalesCommaIsReadAsTheNumberItIsWrittenAs) {
  const std::string table = createOwnTable("DC", "k INT, d DECIMAL(31,5), f DOUBLE");
  {
    const AsApplicationOf application(germanUtf8);
    if (!application.active()) GTEST_SKIP() << "no de_DE locale can be built here";
    Env env;
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString() + ";Patch2=66"), SQL_SUCCESS)
        << dbc.message();
    for (size_t k = 0; k < values.size(); ++k) {
      SCOPED_TRACE(values[k].given);
      Stmt stmt(dbc);
      SQLINTEGER key = SQLINTEGER(k);
      SQLLEN nts = SQL_NTS;
      char* given = const_cast<char*>(values[k].given.c_str());
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
      SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 31, 5, given, 0, &nts);
      SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DOUBLE, 15, 0, given, 0, &nts);
      EXPECT_EQ(SQLExecDirect(stmt, sqlText("INSERT INTO " + table + " VALUES (?, ?, ?)"), SQL_NTS),
                SQL_SUCCESS)
          << stmt.message();
    }
    Stmt stmt(dbc);
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT d, f FROM " + table + " ORDER BY k"), SQL_NTS),
              SQL_SUCCESS)
        << stmt.message();
    for (const Value& value : values) {
      SCOPED_TRACE(value.given);
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
      EXPECT_EQ(textOf(stmt, 1), value.asText);
      const std::string f = textOf(stmt, 2);
      EXPECT_EQ(f.find('.'), f.npos) << f;
    }
  }
  // Another application, with a decimal point, reads what the server holds.
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  Stmt stmt(dbc);
  ASSERT_EQ(
      SQLExecDirect(stmt,
                    sqlText("SELECT k, TRIM(CAST(d AS CHAR(40))), f FROM " + table + " ORDER BY k"),
                    SQL_NTS),
      SQL_SUCCESS)
      << stmt.message();
  std::vector<std::string> seen;
  for (SQLINTEGER k = 0; SQL_SUCCEEDED(SQLFetch(stmt)); ++k) {
    SQLINTEGER key = -1;
    double f = 0;
    SQLGetData(stmt, 1, SQL_C_SLONG, &key, 0, nullptr);
    const std::string d = textOf(stmt, 2);
    SQLGetData(stmt, 3, SQL_C_DOUBLE, &f, 0, nullptr);
    ASSERT_LT(size_t(key), values.size());
    EXPECT_EQ(d, values[size_t(key)].stored);
    EXPECT_DOUBLE_EQ(f, values[size_t(key)].number) << values[size_t(key)].given;
    seen.push_back(values[size_t(key)].given);
  }
  EXPECT_EQ(seen.size(), values.size());
}

}  // namespace
}  // namespace zn8::test
