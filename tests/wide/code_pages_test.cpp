// UTF-16 text from an application whose 8-bit code page is ISO-8859-1, on the real server: what the
// UTF-16 calls are given reaches the server as it stands, or the call fails with its record; no
// character is replaced in silence. The 8-bit calls keep the application's page.
#include <gmock/gmock.h>

#include <unistd.h>

#include <string>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

SQLWCHAR* wide(const std::u16string& text) {
  return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str()));
}

const std::string suffix = std::to_string(::getpid());
const std::string table = "WIDECP" + suffix;
const std::string euroTable = "\u20acWIDECP" + suffix;  // a name that ISO-8859-1 lacks

class WideTextInLatin1 : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Made by an application of UTF-8: ISO-8859-1 lacks the euro sign of one table's name.
    const CodePageVariable utf8{"1208"};
    Env env;
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt create(dbc);
    for (const std::string& name : {table, euroTable}) {
      const std::u16string sql =
          utf16Of("CREATE TABLE \"" + name + "\" (id INTEGER, v VARCHAR(40))");
      ASSERT_EQ(SQLExecDirectW(create, wide(sql), SQL_NTS), SQL_SUCCESS) << create.message();
    }
  }

  void SetUp() override {
    ASSERT_TRUE(application.active()) << "ISO-8859-1 could not be made a locale";
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
  }

  // Column v of row `id` as UTF-16, read on a statement of its own; "NULL" for no row.
  std::u16string stored(int id) {
    Stmt query(dbc);
    const std::string sql = "SELECT v FROM \"" + table + "\" WHERE id = " + std::to_string(id);
    EXPECT_EQ(SQLExecDirect(query, sqlText(sql), SQL_NTS), SQL_SUCCESS) << query.message();
    if (SQLFetch(query) != SQL_SUCCESS) return u"NULL";
    SQLWCHAR text[64] = {};
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(query, 1, SQL_C_WCHAR, text, sizeof text, &length), SQL_SUCCESS)
        << query.message();
    return length == SQL_NULL_DATA ? u"NULL"
                                   : std::u16string(reinterpret_cast<char16_t*>(text),
                                                    size_t(length) / sizeof(SQLWCHAR));
  }

  // A refusal leaves a record that names the two code pages.
  static void expectRefused(SQLRETURN rc, const Stmt& stmt) {
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "57017");
    EXPECT_THAT(stmt.message(), testing::AllOf(testing::HasSubstr("code page 1202"),
                                               testing::HasSubstr("code page 819")));
  }

  AsApplicationOf application{latin1};
  Env env;
  Dbc dbc{env};
};

// Each way of giving an INSERT's text, with a literal that the application's page holds or lacks.
TEST_F(WideTextInLatin1, AStatementIsStoredAsGivenOrRefused) {
  enum class Way { ExecDirectW, PrepareW, ExecDirect };
  struct Case {
    const char* name;
    Way way;
    std::string literal;  // UTF-8
    bool inPage;          // ISO-8859-1 has every character of it
  };
  const Case cases[] = {
      {"SQLExecDirectW, beyond the page", Way::ExecDirectW, "\u20ac\u6771\u00e9", false},
      {"SQLPrepareW, beyond the page", Way::PrepareW, "\u20ac\u6771\u00e9", false},
      {"SQLExecDirectW, in the page", Way::ExecDirectW, "\u00e9", true},
      {"SQLPrepareW, in the page", Way::PrepareW, "caf\u00e9", true},
      {"SQLExecDirect, in the page", Way::ExecDirect, "\u00e9t\u00e9", true},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    const std::string sql =
        "INSERT INTO \"" + table + "\" VALUES (" + std::to_string(id) + ", '" + c.literal + "')";
    Stmt insert(dbc);
    SQLRETURN rc = SQL_ERROR;
    if (c.way == Way::ExecDirect) {
      const std::string narrow = *textIn(latin1, sql);
      rc = SQLExecDirect(insert, sqlText(narrow), SQL_NTS);
    } else if (c.way == Way::ExecDirectW) {
      rc = SQLExecDirectW(insert, wide(utf16Of(sql)), SQL_NTS);
    } else {
      rc = SQLPrepareW(insert, wide(utf16Of(sql)), SQL_NTS);
      if (rc == SQL_SUCCESS) rc = SQLExecute(insert);
    }
    if (c.inPage) {
      EXPECT_EQ(rc, SQL_SUCCESS) << insert.message();
      EXPECT_TRUE(stored(id) == utf16Of(c.literal));
    } else {
      expectRefused(rc, insert);
      EXPECT_TRUE(stored(id) == u"NULL");  // nothing was sent
    }
  }
}

// A name that the page lacks finds nothing else: the catalog call is refused.
TEST_F(WideTextInLatin1, ACatalogNameBeyondThePageIsRefused) {
  const std::u16string name = utf16Of(euroTable);
  {
    Stmt tables(dbc);
    expectRefused(SQLTablesW(tables, nullptr, 0, nullptr, 0, wide(name), SQL_NTS, nullptr, 0),
                  tables);
  }
  {
    Stmt columns(dbc);
    expectRefused(SQLColumnsW(columns, nullptr, 0, nullptr, 0, wide(name), SQL_NTS, nullptr, 0),
                  columns);
  }
  // The same call with a name in the page still finds its table.
  Stmt tables(dbc);
  const std::u16string plain = utf16Of(table);
  ASSERT_EQ(SQLTablesW(tables, nullptr, 0, nullptr, 0, wide(plain), SQL_NTS, nullptr, 0),
            SQL_SUCCESS)
      << tables.message();
  EXPECT_EQ(SQLFetch(tables), SQL_SUCCESS);
}

// A parameter is stored as given, in either kind of buffer, whichever type it is bound as, and
// whatever the statement ran with before: a row after a null, a row after a value beyond the page.
TEST_F(WideTextInLatin1, AParameterIsStoredAsGiven) {
  struct Case {
    const char* name;
    SQLSMALLINT cType, sqlType;
    std::vector<std::optional<std::string>> rows;  // UTF-8; nothing: a null
  };
  const Case cases[] = {
      {"UTF-16 as WVARCHAR, ASCII", SQL_C_WCHAR, SQL_WVARCHAR, {"plain"}},
      {"UTF-16 as WVARCHAR, in the page",
       SQL_C_WCHAR,
       SQL_WVARCHAR,
       {"cr\u00e8me br\u00fbl\u00e9e"}},
      {"UTF-16 as WVARCHAR, beyond the page", SQL_C_WCHAR, SQL_WVARCHAR, {"\u6771\u4eac"}},
      {"UTF-16 as WVARCHAR, after a null", SQL_C_WCHAR, SQL_WVARCHAR, {std::nullopt, "item 1"}},
      {"UTF-16 as WVARCHAR, after a value beyond the page",
       SQL_C_WCHAR,
       SQL_WVARCHAR,
       {"gr\u00fc\u00dfe, \u6771\u4eac", "plain"}},
      {"UTF-16 as VARCHAR", SQL_C_WCHAR, SQL_VARCHAR, {std::nullopt, "\u6771 caf\u00e9"}},
      {"8-bit as WVARCHAR", SQL_C_CHAR, SQL_WVARCHAR, {"caf\u00e9", "ab"}},
      {"8-bit as VARCHAR", SQL_C_CHAR, SQL_VARCHAR, {"caf\u00e9"}},
  };
  int id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stmt insert(dbc);
    const std::string sql = "INSERT INTO \"" + table + "\" VALUES (?, ?)";
    ASSERT_EQ(SQLPrepare(insert, sqlText(sql), SQL_NTS), SQL_SUCCESS) << insert.message();
    for (const std::optional<std::string>& row : c.rows) {
      SQLINTEGER key = ++id;
      const std::u16string wideValue = row ? utf16Of(*row) : u"";
      std::string value(reinterpret_cast<const char*>(wideValue.data()), 2 * wideValue.size());
      if (c.cType == SQL_C_CHAR) value = textIn(latin1, row.value_or("")).value();
      SQLLEN length = row ? SQLLEN(value.size()) : SQL_NULL_DATA;
      ASSERT_EQ(SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key,
                                 0, nullptr),
                SQL_SUCCESS);
      ASSERT_EQ(SQLBindParameter(insert, 2, SQL_PARAM_INPUT, c.cType, c.sqlType, 40, 0,
                                 value.data(), SQLLEN(value.size()), &length),
                SQL_SUCCESS);
      ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS) << insert.message();
      EXPECT_TRUE(stored(key) == (row ? wideValue : u"NULL")) << key;
    }
  }
}

// Read as 8-bit text, a value is counted in the bytes of the application's page, cut within them,
// and a character that the page lacks comes as its substitute, with the warning that says so.
TEST_F(WideTextInLatin1, EightBitTextIsCountedInThePagesBytes) {
  {
    Stmt insert(dbc);
    std::u16string value = utf16Of("caf\u00e9 \u20ac");
    SQLLEN length = SQLLEN(value.size() * 2);
    ASSERT_EQ(SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_VARCHAR, 40, 0,
                               value.data(), length, &length),
              SQL_SUCCESS);
    const std::string sql = "INSERT INTO \"" + table + "\" VALUES (200, ?)";
    ASSERT_EQ(SQLExecDirect(insert, sqlText(sql), SQL_NTS), SQL_SUCCESS) << insert.message();
  }
  struct Case {
    SQLLEN buffer;
    std::vector<std::string> states;
    std::string text;
  };
  const Case cases[] = {
      {0, {"01004", "01517"}, ""},
      {4, {"01004", "01517"}, "caf"},
      {7, {"01517"}, "caf\xE9 \x1A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffer);
    Stmt query(dbc);
    const std::string sql = "SELECT v FROM \"" + table + "\" WHERE id = 200";
    ASSERT_EQ(SQLExecDirect(query, sqlText(sql), SQL_NTS), SQL_SUCCESS) << query.message();
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
    char text[16] = {};
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(query, 1, SQL_C_CHAR, c.buffer ? text : nullptr, c.buffer, &length),
              SQL_SUCCESS_WITH_INFO);
    std::vector<std::string> states;
    for (const Diagnostic& record : query.diagnostics()) states.push_back(record.sqlstate);
    EXPECT_THAT(states, testing::UnorderedElementsAreArray(c.states));
    EXPECT_EQ(length, 6);
    EXPECT_EQ(std::string(text), c.text);
  }
}

TEST_F(WideTextInLatin1, NativeSqlGivesTheTextBack) {
  const std::u16string sql = utf16Of("SELECT '\u20ac\u6771\u00e9' FROM \"" + table + "\"");
  SQLWCHAR out[128] = {};
  SQLINTEGER length = 0;
  ASSERT_EQ(SQLNativeSqlW(dbc, wide(sql), SQL_NTS, out, 128, &length), SQL_SUCCESS);
  EXPECT_TRUE(std::u16string(reinterpret_cast<char16_t*>(out), size_t(length)) == sql);
}

// An application of Shift-JIS, a page of two-byte characters with a graphic page of its own, gives
// UTF-16 parameters beyond that page: they reach the server as they stand, as read back on
// another connection shows.
TEST(WideTextInShiftJis, AParameterBeyondThePageIsStoredAsGiven) {
  const std::string shiftJisTable = "WIDESJIS" + suffix;
  {
    const CodePageVariable utf8{"1208"};
    Env env;
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt stmt(dbc);
    const std::string create = "CREATE TABLE " + shiftJisTable + " (id INTEGER, v VARCHAR(40))";
    ASSERT_EQ(SQLExecDirect(stmt, sqlText(create), SQL_NTS), SQL_SUCCESS) << stmt.message();
  }
  const AsApplicationOf application(shiftJis);
  if (!application.active()) GTEST_SKIP() << "no Shift-JIS locale";
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
  const char* const values[] = {"\u6771\u4eac", "gr\u00fc\u00dfe", "\uff5e 5 \u20ac",
                                "\u8868 \u00e9"};
  int id = 0;
  for (const SQLSMALLINT sqlType : {SQL_WVARCHAR, SQL_VARCHAR}) {
    for (const char* utf8 : values) {
      SCOPED_TRACE(std::string(utf8) + (sqlType == SQL_VARCHAR ? " as VARCHAR" : ""));
      Stmt insert(dbc);
      const std::string sql = "INSERT INTO " + shiftJisTable + " VALUES (?, ?)";
      std::u16string value = utf16Of(utf8);
      SQLINTEGER key = ++id;
      SQLLEN length = SQLLEN(2 * value.size());
      ASSERT_EQ(SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key,
                                 0, nullptr),
                SQL_SUCCESS);
      ASSERT_EQ(SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, sqlType, 40, 0,
                                 value.data(), length, &length),
                SQL_SUCCESS);
      ASSERT_EQ(SQLExecDirect(insert, sqlText(sql), SQL_NTS), SQL_SUCCESS) << insert.message();
      Dbc other(env);
      ASSERT_EQ(driverConnect(other, Derby::shared().connectionString()), SQL_SUCCESS);
      EXPECT_TRUE(storedUtf16(other, shiftJisTable, key, "v", 40) == value);
    }
  }
}

}  // namespace
}  // namespace zn8::test
