// UTF-16 text from applications whose 8-bit code page is not UTF-8, on the real server: what the
// UTF-16 calls are given reaches the server as it stands, or the call says what it replaced; no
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

class WideTextInLatin1 : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const CodePageVariable utf8{"1208"};
    Env env;
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt create(dbc);
    const std::u16string sql =
        utf16Of("CREATE TABLE \"" + table + "\" (id INTEGER, v VARCHAR(40))");
    ASSERT_EQ(SQLExecDirectW(create, wide(sql), SQL_NTS), SQL_SUCCESS) << create.message();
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

  AsApplicationOf application{latin1};
  Env env;
  Dbc dbc{env};
};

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

// A connection string given as UTF-16 is held in the application's 8-bit page: one with a
// character that the page lacks is refused with 57017, and no connection is made.
TEST_F(WideTextInLatin1, AConnectionStringBeyondThePageIsRefused) {
  std::string text = Derby::shared().connectionString();
  text.insert(text.find("PWD=") + 4, "\u20ac");  // the server takes any password
  const std::u16string given = utf16Of(text);
  Dbc other(env);
  SQLWCHAR out[1024] = {};
  SQLSMALLINT length = 0;
  EXPECT_EQ(SQLDriverConnectW(other, nullptr, wide(given), SQL_NTS, out, 1024, &length,
                              SQL_DRIVER_NOPROMPT),
            SQL_ERROR);
  EXPECT_EQ(other.sqlstate(), "57017") << other.message();
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, other, &stmt), SQL_ERROR);
  EXPECT_EQ(other.sqlstate(), "08003") << other.message();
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

// The same UTF-16 text from applications of three 8-bit pages: what a page lacks reaches the
// server as it stands, whichever page the application's 8-bit calls use.
constexpr AppCodePage utf8Page{"UTF-8", nullptr, "1208", "UTF-8"};
const AppCodePage* const applicationPages[] = {&utf8Page, &latin1, &shiftJis};

// Beyond ISO-8859-1, beyond Shift-JIS, beyond both (and beyond the Basic Multilingual Plane; a
// unit whose low byte is 0), and in both.
const char* const characters[] = {"\u20ac", "\u8868", "\U0001F600", "\u0100", "\u00e9"};

const std::string eachPageTable = "WIDEEACH" + suffix;
const std::string longVarcharTable = "WIDELONG" + suffix;

// Unquoted names, and the names that the server makes of them: capitals beyond ISO-8859-1 (and
// beyond Shift-JIS), and a letter that becomes two.
struct UpperCased {
  std::string given, kept;
};
const UpperCased upperCased[] = {
    {"\u00b5x" + suffix, "\u039cX" + suffix},
    {"\u00ffx" + suffix, "\u0178X" + suffix},
    {"stra\u00dfe" + suffix, "STRASSE" + suffix},
};

// A table and a column named with `character`, as the server keeps them.
std::string tableNamed(const std::string& character) { return character + "T" + suffix; }
std::string columnNamed(const std::string& character) { return character + "C"; }

std::u16string wideColumn(SQLHSTMT stmt, SQLUSMALLINT column) {
  SQLWCHAR text[128] = {};
  SQLLEN length = 0;
  EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, column, SQL_C_WCHAR, text, sizeof text, &length)));
  return length < 0 ? u"NULL"
                    : std::u16string(reinterpret_cast<char16_t*>(text), size_t(length) / 2);
}

class WideTextOfEachPage : public testing::TestWithParam<const AppCodePage*> {
 protected:
  static void SetUpTestSuite() {
    const CodePageVariable utf8{"1208"};
    Env env;
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt create(dbc);
    std::vector<std::string> statements = {
        "CREATE TABLE " + eachPageTable + " (id INTEGER, v VARCHAR(32000))",
        "CREATE TABLE " + longVarcharTable + " (id INTEGER, v LONG VARCHAR)"};
    for (const std::string character : characters) {
      statements.push_back("CREATE TABLE \"" + tableNamed(character) + "\" (\"" +
                           columnNamed(character) + "\" INTEGER NOT NULL PRIMARY KEY)");
    }
    for (const UpperCased& name : upperCased)
      statements.push_back("CREATE TABLE " + name.given + " (id INTEGER)");
    for (const std::string& sql : statements) {
      ASSERT_EQ(SQLExecDirectW(create, wide(utf16Of(sql)), SQL_NTS), SQL_SUCCESS)
          << create.message();
    }
  }

  void SetUp() override {
    application_ = std::make_unique<AsApplicationOf>(*GetParam());
    if (!application_->active()) GTEST_SKIP() << "no " << GetParam()->name << " locale";
    env_ = std::make_unique<Env>();
    dbc_ = std::make_unique<Dbc>(*env_);
    reader_ = std::make_unique<Dbc>(*env_);
    ASSERT_EQ(driverConnect(dbc(), Derby::shared().connectionString()), SQL_SUCCESS);
    ASSERT_EQ(driverConnect(*reader_, Derby::shared().connectionString()), SQL_SUCCESS);
  }

  void TearDown() override {
    reader_.reset();
    dbc_.reset();
    env_.reset();
    application_.reset();
  }

  Dbc& dbc() { return *dbc_; }
  // Column v of row `id`, read as UTF-16 on a connection of its own. Derby cuts a VARCHAR value
  // beyond 32,700 bytes on its way out, so it comes as a CLOB.
  std::u16string stored(int id, const std::string& table = eachPageTable) {
    return storedUtf16(*reader_, table, id, "CAST(v AS CLOB)", 32'701);
  }
  static int nextId() {
    static int id = 0;
    return ++id;
  }

 private:
  std::unique_ptr<AsApplicationOf> application_;
  std::unique_ptr<Env> env_;
  std::unique_ptr<Dbc> dbc_;
  std::unique_ptr<Dbc> reader_;  // reads what the other connection stored
};

TEST_P(WideTextOfEachPage, StatementsAreStoredAsGiven) {
  enum class Way { ExecDirectW, PrepareW, ExtendedPrepareW };
  constexpr std::pair<Way, const char*> ways[] = {
      {Way::ExecDirectW, " by SQLExecDirectW"},
      {Way::PrepareW, " by SQLPrepareW"},
      {Way::ExtendedPrepareW, " by SQLExtendedPrepareW"}};
  for (const std::string character : characters) {
    for (const auto& [way, name] : ways) {
      SCOPED_TRACE(character + name);
      const int id = nextId();
      const std::string literal = "'" + character + "x'";
      const std::u16string insert = utf16Of("INSERT INTO " + eachPageTable + " VALUES (" +
                                            std::to_string(id) + ", " + literal + ")");
      Stmt stmt(dbc());
      SQLRETURN rc = way == Way::ExecDirectW ? SQLExecDirectW(stmt, wide(insert), SQL_NTS)
                     : way == Way::PrepareW
                         ? SQLPrepareW(stmt, wide(insert), SQL_NTS)
                         : SQLExtendedPrepareW(stmt, wide(insert), SQL_NTS, 0, SQL_CLI_STMT_INSERT,
                                               0, nullptr, nullptr);
      if (way != Way::ExecDirectW && rc == SQL_SUCCESS) rc = SQLExecute(stmt);
      EXPECT_EQ(rc, SQL_SUCCESS) << stmt.message();
      EXPECT_TRUE(stored(id) == utf16Of(character + "x"));
      // The literal finds its row again.
      Stmt query(dbc());
      const std::u16string select =
          utf16Of("SELECT COUNT(*) FROM " + eachPageTable + " WHERE v = " + literal +
                  " AND id = " + std::to_string(id));
      ASSERT_EQ(SQLExecDirectW(query, wide(select), SQL_NTS), SQL_SUCCESS) << query.message();
      ASSERT_EQ(SQLFetch(query), SQL_SUCCESS);
      EXPECT_TRUE(wideColumn(query, 1) == u"1");
    }
  }
}

// A UTF-16 catalog call's answer keeps every character of its names, which come back whole as
// UTF-16; read as 8-bit text, a name that the page lacks comes with its substitutes, and says so.
TEST_P(WideTextOfEachPage, TablesAndColumnsNamedInItAreFound) {
  for (const std::string character : characters) {
    SCOPED_TRACE(character);
    const std::optional<std::string> narrow = textIn(*GetParam(), tableNamed(character));
    const std::u16string table = utf16Of(tableNamed(character));
    const std::u16string column = utf16Of(columnNamed(character));
    // The first row names `expected` in column `name`; `only`: it is the only row.
    const auto expectRow = [&](const Stmt& stmt, SQLRETURN rc, SQLUSMALLINT name,
                               const std::u16string& expected, bool only) {
      ASSERT_EQ(rc, SQL_SUCCESS) << stmt.message();
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
      EXPECT_TRUE(wideColumn(stmt, name) == expected);
      if (only) {
        EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
      }
    };
    Stmt tables(dbc());
    expectRow(tables, SQLTablesW(tables, nullptr, 0, nullptr, 0, wide(table), SQL_NTS, nullptr, 0),
              3, table, false);
    SQLCHAR text[128] = {};
    SQLLEN length = 0;
    const SQLRETURN read = SQLGetData(tables, 3, SQL_C_CHAR, text, sizeof text, &length);
    if (narrow) {
      EXPECT_EQ(read, SQL_SUCCESS) << tables.message();
      EXPECT_EQ(std::string(reinterpret_cast<char*>(text), size_t(length)), *narrow);
    } else {
      EXPECT_EQ(read, SQL_SUCCESS_WITH_INFO);
      EXPECT_EQ(tables.sqlstate(), "01517") << tables.message();
    }
    EXPECT_EQ(SQLFetch(tables), SQL_NO_DATA);
    Stmt columns(dbc());
    expectRow(
        columns,
        SQLColumnsW(columns, nullptr, 0, nullptr, 0, wide(table), SQL_NTS, wide(column), SQL_NTS),
        4, column, true);
    // The functions of one table find it by its name: its statistics, its key and the column
    // that identifies its rows.
    Stmt statistics(dbc());
    expectRow(statistics,
              SQLStatisticsW(statistics, nullptr, 0, nullptr, 0, wide(table), SQL_NTS,
                             SQL_INDEX_ALL, SQL_QUICK),
              3, table, false);
    Stmt key(dbc());
    expectRow(key, SQLPrimaryKeysW(key, nullptr, 0, nullptr, 0, wide(table), SQL_NTS), 4, column,
              true);
    Stmt identifier(dbc());
    expectRow(identifier,
              SQLSpecialColumnsW(identifier, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, wide(table),
                                 SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE),
              2, column, true);
  }
}

// Under SQL_ATTR_METADATA_ID a name is upper-cased as the server upper-cases it, whether or not
// the application's page holds its capitals, from either kind of call; the name found comes back
// whole as UTF-16.
TEST_P(WideTextOfEachPage, IdentifiersAreUpperCasedAsTheServerDoes) {
  for (const UpperCased& name : upperCased) {
    const std::optional<std::string> narrow = textIn(*GetParam(), name.given);
    for (const bool wideCall : {false, true}) {
      if (!wideCall && !narrow) continue;  // the page can't write the name
      SCOPED_TRACE(name.given + (wideCall ? " by SQLTablesW" : " by SQLTables"));
      Stmt tables(dbc());
      ASSERT_EQ(SQLSetStmtAttr(tables, SQL_ATTR_METADATA_ID, (SQLPOINTER)SQL_TRUE, 0), SQL_SUCCESS);
      const std::u16string wideName = utf16Of(name.given);
      const SQLRETURN rc =
          wideCall
              ? SQLTablesW(tables, nullptr, 0, nullptr, 0, wide(wideName), SQL_NTS, nullptr, 0)
              : SQLTables(tables, nullptr, 0, nullptr, 0, sqlText(*narrow), SQL_NTS, nullptr, 0);
      ASSERT_EQ(rc, SQL_SUCCESS) << tables.message();
      ASSERT_EQ(SQLFetch(tables), SQL_SUCCESS);
      EXPECT_TRUE(wideColumn(tables, 3) == utf16Of(name.kept));
      EXPECT_EQ(SQLFetch(tables), SQL_NO_DATA);
    }
  }
}

// A VARCHAR(32000) holds 32,000 UTF-16 units, whatever their length in the bytes that carry
// them: text at that limit is stored whole, bound or given at execution, as UTF-16 or as the
// application's 8-bit text; one unit more is refused with 22001, and nothing is stored.
TEST_P(WideTextOfEachPage, TextToTheColumnsLimitIsStoredWhole) {
  constexpr size_t limit = 32'000;
  enum class Way { Bound, AtExecution, EightBit };
  for (const std::string character : {"a", "\u00e9", "\u8868", "\U0001F600"}) {
    const std::u16string unit = utf16Of(character);
    std::u16string full;
    while (full.size() < limit) full += unit;
    for (const std::u16string& value : {full, full + u"x"}) {
      const bool fits = value.size() <= limit;
      for (const Way way : {Way::Bound, Way::AtExecution, Way::EightBit}) {
        std::string narrow;
        if (way == Way::EightBit) {
          std::string utf8;
          for (size_t units = 0; units < full.size(); units += unit.size()) utf8 += character;
          const auto text = textIn(*GetParam(), fits ? utf8 : utf8 + "x");
          if (!text) continue;  // the page can't write the character
          narrow = *text;
        }
        SCOPED_TRACE(character + (fits ? " to the limit" : " beyond it") +
                     (way == Way::Bound         ? ", bound"
                      : way == Way::AtExecution ? ", at execution"
                                                : ", as 8-bit text"));
        const int id = nextId();
        Stmt insert(dbc());
        const std::string sql =
            "INSERT INTO " + eachPageTable + " VALUES (" + std::to_string(id) + ", ?)";
        ASSERT_EQ(SQLPrepare(insert, sqlText(sql), SQL_NTS), SQL_SUCCESS) << insert.message();
        const bool wideValue = way != Way::EightBit;
        void* data = wideValue ? static_cast<void*>(const_cast<char16_t*>(value.data()))
                               : static_cast<void*>(narrow.data());
        const SQLLEN bytes = wideValue ? SQLLEN(value.size() * 2) : SQLLEN(narrow.size());
        SQLLEN length = way == Way::AtExecution ? SQL_LEN_DATA_AT_EXEC(bytes) : bytes;
        ASSERT_EQ(SQLBindParameter(insert, 1, SQL_PARAM_INPUT, wideValue ? SQL_C_WCHAR : SQL_C_CHAR,
                                   wideValue ? SQL_WVARCHAR : SQL_VARCHAR, limit, 0,
                                   way == Way::AtExecution ? SQLPOINTER(1) : data, bytes, &length),
                  SQL_SUCCESS);
        SQLRETURN rc = SQLExecute(insert);
        if (way == Way::AtExecution) {
          SQLPOINTER token = nullptr;
          ASSERT_EQ(rc, SQL_NEED_DATA) << insert.message();
          ASSERT_EQ(SQLParamData(insert, &token), SQL_NEED_DATA);
          ASSERT_EQ(SQLPutData(insert, data, bytes), SQL_SUCCESS) << insert.message();
          rc = SQLParamData(insert, &token);
        }
        if (fits) {
          EXPECT_EQ(rc, SQL_SUCCESS) << insert.message();
          EXPECT_TRUE(stored(id) == value);
        } else {
          EXPECT_EQ(rc, SQL_ERROR);
          EXPECT_EQ(insert.sqlstate(), "22001") << insert.message();
          EXPECT_TRUE(stored(id) == u"NULL");
        }
      }
    }
  }
}

// A LONG VARCHAR holds 32,700 UTF-16 units, whatever their length in UTF-8: text longer than
// the longest character value of the protocol once converted is stored whole up to that limit,
// and refused with 22001 beyond it, as UTF-16 or as the application's 8-bit text.
TEST_P(WideTextOfEachPage, TextForALongVarcharIsHeldToItsOwnLimit) {
  struct Case {
    const char* character;
    size_t count;
    bool fits;
  };
  const Case cases[] = {
      {"\u00e9", 20'000, true},      // 40,000 bytes of UTF-8
      {"\U0001F600", 16'000, true},  // 64,000
      {"\u8868", 32'700, true},      // 98,100, to the limit
      {"\u00e9", 32'701, false},
  };
  for (const Case& c : cases) {
    std::string utf8;
    for (size_t i = 0; i < c.count; ++i) utf8 += c.character;
    const std::u16string value = utf16Of(utf8);
    const std::optional<std::string> narrow = textIn(*GetParam(), utf8);
    for (const bool wideValue : {true, false}) {
      if (!wideValue && !narrow) continue;  // the page can't write the character
      SCOPED_TRACE(std::to_string(c.count) + " of " + c.character +
                   (wideValue ? " as UTF-16" : " as 8-bit text"));
      const int id = nextId();
      Stmt insert(dbc());
      const std::string sql =
          "INSERT INTO " + longVarcharTable + " VALUES (" + std::to_string(id) + ", ?)";
      ASSERT_EQ(SQLPrepare(insert, sqlText(sql), SQL_NTS), SQL_SUCCESS) << insert.message();
      void* data = wideValue ? static_cast<void*>(const_cast<char16_t*>(value.data()))
                             : static_cast<void*>(const_cast<char*>(narrow->data()));
      SQLLEN length = wideValue ? SQLLEN(value.size() * 2) : SQLLEN(narrow->size());
      ASSERT_EQ(SQLBindParameter(insert, 1, SQL_PARAM_INPUT, wideValue ? SQL_C_WCHAR : SQL_C_CHAR,
                                 wideValue ? SQL_WLONGVARCHAR : SQL_LONGVARCHAR, value.size(), 0,
                                 data, length, &length),
                SQL_SUCCESS);
      const SQLRETURN rc = SQLExecute(insert);
      const std::u16string kept = stored(id, longVarcharTable);
      if (c.fits) {
        EXPECT_EQ(rc, SQL_SUCCESS) << insert.message();
        EXPECT_TRUE(kept == value) << kept.size();
      } else {
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(insert.sqlstate(), "22001") << insert.message();
        EXPECT_TRUE(kept == u"NULL");
      }
    }
  }
}

TEST_P(WideTextOfEachPage, NativeSqlGivesTheTextBack) {
  const std::u16string sql =
      utf16Of("SELECT '\u20ac\u8868\U0001F600\u00e9' FROM {oj " + eachPageTable + "}");
  const std::u16string native =
      utf16Of("SELECT '\u20ac\u8868\U0001F600\u00e9' FROM  " + eachPageTable);
  SQLWCHAR out[128] = {};
  SQLINTEGER length = 0;
  ASSERT_EQ(SQLNativeSqlW(dbc(), wide(sql), SQL_NTS, out, 128, &length), SQL_SUCCESS)
      << dbc().message();
  EXPECT_TRUE(std::u16string(reinterpret_cast<char16_t*>(out), size_t(length)) == native);
}

INSTANTIATE_TEST_SUITE_P(Applications, WideTextOfEachPage, testing::ValuesIn(applicationPages),
                         [](const auto& info) {
                           std::string name = info.param->name;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace zn8::test
