// Values at the edges of ODBC's conversions, through the exports on the real server, and as
// applications of UTF-8 and of ISO-8859-1 where text is involved: a floating number's text in a
// buffer shorter than its full form, text whose length counts its terminator, a NUMERIC
// structure's scale, a CHAR column's blanks under a length limit, and numbers for a BOOLEAN.
#include <gmock/gmock.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "support/app_code_page.h"
#include "support/derby_connection.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;

const AppCodePage* const utf8 = nullptr;

// Runs `body` with a connection of its own as an application of each page of `pages` (null:
// UTF-8) that this machine can build.
template <class Body>
void asApplicationsOf(std::initializer_list<const AppCodePage*> pages, Body body) {
  for (const AppCodePage* page : pages) {
    std::optional<AsApplicationOf> application;
    if (page) {
      application.emplace(*page);
      if (!application->active()) continue;
    }
    SCOPED_TRACE(page ? page->name : "UTF-8");
    Env env;
    DerbyConnection dbc(env);
    body(dbc, page);
  }
}

// UTF-8 text as the application of `page` writes it; as it is for UTF-8.
std::string inPage(const AppCodePage* page, const std::string& utf8Text) {
  if (!page) return utf8Text;
  const std::optional<std::string> text = textIn(*page, utf8Text);
  EXPECT_TRUE(text) << utf8Text << " has no form in " << page->name;
  return text.value_or("");
}

std::u16string wideOf(const std::string& utf8Text) { return utf16Of(utf8Text); }

SQLWCHAR* wideArg(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

// The text in a buffer of SQL_C_CHAR or SQL_C_WCHAR, up to its terminator, as UTF-8 for wide text.
std::string bufferText(const std::string& buffer, bool wide) {
  if (!wide) return buffer.c_str();
  std::u16string units;
  for (size_t at = 0; at + 1 < buffer.size(); at += 2) {
    char16_t unit = 0;
    std::memcpy(&unit, buffer.data() + at, sizeof unit);
    if (unit == 0) break;
    units.push_back(unit);
  }
  std::string text;
  for (char16_t unit : units) {
    if (unit < 0x80) {
      text.push_back(char(unit));
    } else if (unit < 0x800) {
      text.push_back(char(0xC0 | unit >> 6));
      text.push_back(char(0x80 | (unit & 0x3F)));
    } else {
      text.push_back(char(0xE0 | unit >> 12));
      text.push_back(char(0x80 | (unit >> 6 & 0x3F)));
      text.push_back(char(0x80 | (unit & 0x3F)));
    }
  }
  return text;
}

// ---- A floating number as text ----

struct FloatText {
  std::string value;  // an expression of VALUES
  SQLLEN characters;  // that the buffer holds, with the terminator
  std::string text;   // that arrives, or the SQLSTATE of the refusal
  SQLLEN length = 0;  // in characters
  std::string warning{};
};

// One rule for SQLGetData and a bound column, narrow and wide: the length told is that of the text
// that the buffer holds whole, or holds the first characters of with 01004. A buffer too short for
// the full form takes the shortest form that keeps the value's digits where it fits whole.
TEST(FloatingNumbersAsText, ABufferHoldsTheTextWhoseLengthItIsTold) {
  const FloatText cases[] = {
      // A buffer that holds the full form keeps it.
      {"CAST(0.25 AS DOUBLE)", 22, "2.50000000000000E-001", 21},
      {"CAST(0.25 AS REAL)", 13, "2.500000E-01", 12},
      // One that doesn't takes the shortest form, whole.
      {"CAST(0.25 AS DOUBLE)", 21, "0.25", 4},
      {"CAST(0.25 AS DOUBLE)", 5, "0.25", 4},
      {"CAST(-1234.5 AS DOUBLE)", 8, "-1234.5", 7},
      {"CAST(0.25 AS REAL)", 5, "0.25", 4},
      {"CAST(-7.5 AS REAL)", 12, "-7.5", 4},
      {"CAST(1e-300 AS DOUBLE)", 7, "1E-300", 6},
      {"CAST(1e20 AS DOUBLE)", 6, "1E+20", 5},
      // Where no form fits whole, the plain one's first characters, while its whole digits fit.
      {"CAST(0.25 AS DOUBLE)", 4, "0.2", 4, "01004"},
      {"CAST(-1234.5 AS DOUBLE)", 6, "-1234", 7, "01004"},
      {"CAST(123.456 AS DOUBLE)", 4, "123", 7, "01004"},
      {"CAST(1.0e0/3 AS DOUBLE)", 10, "0.3333333", 18, "01004"},
      {"CAST(-1234.5 AS DOUBLE)", 5, "22003"},
      {"CAST(1e20 AS DOUBLE)", 5, "22003"},
  };
  asApplicationsOf({utf8, &latin1}, [&](SQLHDBC dbc, const AppCodePage*) {
    for (const FloatText& c : cases) {
      for (const bool bound : {false, true}) {
        for (const bool wide : {false, true}) {
          const std::string where = c.value + " in " + std::to_string(c.characters) +
                                    (wide ? " wide" : " narrow") + (bound ? " bound" : " read");
          Stmt stmt(dbc);
          ASSERT_EQ(SQLExecDirect(stmt, sqlText("VALUES " + c.value), SQL_NTS), SQL_SUCCESS)
              << where << ": " << stmt.message();
          const SQLSMALLINT cType = wide ? SQL_C_WCHAR : SQL_C_CHAR;
          const SQLLEN unit = wide ? 2 : 1, size = c.characters * unit;
          constexpr size_t guard = 8;
          std::string buffer(size_t(size) + guard, '#');
          SQLLEN length = -99;
          SQLRETURN rc = SQL_ERROR;
          if (bound) {
            ASSERT_EQ(SQLBindCol(stmt, 1, cType, buffer.data(), size, &length), SQL_SUCCESS);
            rc = SQLFetch(stmt);
          } else {
            ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << where;
            rc = SQLGetData(stmt, 1, cType, buffer.data(), size, &length);
          }
          EXPECT_EQ(buffer.substr(size_t(size)), std::string(guard, '#')) << where;
          if (c.length == 0) {
            EXPECT_NE(rc, SQL_SUCCESS) << where;
            EXPECT_EQ(stmt.sqlstate(), c.text) << where;
            continue;
          }
          EXPECT_EQ(rc, c.warning.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO)
              << where << ": " << stmt.message();
          EXPECT_EQ(stmt.sqlstate(), c.warning) << where;
          EXPECT_EQ(bufferText(buffer, wide), c.text) << where;
          EXPECT_EQ(length, c.length * unit) << where;
          if (!bound) {
            EXPECT_EQ(SQLGetData(stmt, 1, cType, buffer.data(), size, &length), SQL_NO_DATA)
                << where;
          }
        }
      }
    }
  });
}

// ---- Text whose length counts its terminator ----

class CountedText : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    table = ownName("EDG\u00c9");
    Env env;
    DerbyConnection dbc(env);
    Stmt stmt(dbc);
    ASSERT_EQ(
        SQLExecDirect(stmt,
                      sqlText("CREATE TABLE \"" + table + "\" (ID INT PRIMARY KEY, V VARCHAR(10))"),
                      SQL_NTS),
        SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("VALUES CURRENT SCHEMA"), SQL_NTS), SQL_SUCCESS);
    char name[130] = {};
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLGetData(stmt, 1, SQL_C_CHAR, name, sizeof name, nullptr);
    schema = name;
  }

  // The first row of a catalog call's result, its third column (the table's name) and fourth.
  static std::string firstRow(SQLHSTMT stmt, SQLRETURN rc) {
    if (rc != SQL_SUCCESS) return "call " + std::to_string(rc);
    if (SQLFetch(stmt) != SQL_SUCCESS) return "no row";
    SQLWCHAR name[130] = {}, fourth[130] = {};
    SQLGetData(stmt, 3, SQL_C_WCHAR, name, sizeof name, nullptr);
    SQLGetData(stmt, 4, SQL_C_WCHAR, fourth, sizeof fourth, nullptr);
    const std::string row =
        bufferText(std::string(reinterpret_cast<char*>(name), sizeof name), true) + " " +
        bufferText(std::string(reinterpret_cast<char*>(fourth), sizeof fourth), true);
    return SQLFetch(stmt) == SQL_NO_DATA ? row : row + " and more";
  }

  static inline std::string table, schema;
};

// Statement text, catalog arguments and cursor names end at the first terminator within the length
// given, as some applications count it; a parameter's value is data, and keeps its terminator.
TEST_F(CountedText, StatementsNamesAndCursorsEndAtTheirTerminatorAndValuesKeepIt) {
  int key = 0;
  asApplicationsOf({utf8, &latin1}, [&](SQLHDBC dbc, const AppCodePage* page) {
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(wide ? "wide" : "narrow");
      // Text in the call's encoding with its terminator, and its length with the terminator.
      struct Arg {
        std::string narrow;
        std::u16string units;
      };
      const auto counted = [&](const std::string& utf8Text) {
        return Arg{inPage(page, utf8Text) + '\0', wideOf(utf8Text) + u'\0'};
      };
      const auto length = [&](const Arg& a) {
        return SQLSMALLINT(wide ? a.units.size() : a.narrow.size());
      };
      const auto narrowOf = [](Arg& a) { return reinterpret_cast<SQLCHAR*>(a.narrow.data()); };

      // A statement run at once, with values that hold a terminator of their own.
      ++key;
      Arg insert = counted("INSERT INTO \"" + table + "\" VALUES (?, ?)");
      Stmt stmt(dbc);
      SQLINTEGER id = key;
      char value[] = "a\0b";
      char16_t wideValue[] = u"c\0d";
      SQLLEN valueLength = wide ? 6 : 3;
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
      SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, wide ? SQL_C_WCHAR : SQL_C_CHAR, SQL_VARCHAR, 10,
                       0, wide ? static_cast<void*>(wideValue) : value, valueLength, &valueLength);
      const SQLINTEGER insertLength = length(insert);
      EXPECT_EQ(wide ? SQLExecDirectW(stmt, wideArg(insert.units), insertLength)
                     : SQLExecDirect(stmt, narrowOf(insert), insertLength),
                SQL_SUCCESS)
          << stmt.message();
      SQLFreeStmt(stmt, SQL_RESET_PARAMS);

      // A prepared one, under a cursor name.
      Arg query = counted("SELECT V FROM \"" + table + "\" WHERE ID = " + std::to_string(key));
      Arg cursor = counted("EDGES_CURSOR");
      EXPECT_EQ(wide ? SQLSetCursorNameW(stmt, wideArg(cursor.units), length(cursor))
                     : SQLSetCursorName(stmt, narrowOf(cursor), length(cursor)),
                SQL_SUCCESS)
          << stmt.message();
      EXPECT_EQ(wide ? SQLPrepareW(stmt, wideArg(query.units), length(query))
                     : SQLPrepare(stmt, narrowOf(query), length(query)),
                SQL_SUCCESS)
          << stmt.message();
      ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
      char name[40] = {};
      SQLSMALLINT nameLength = 0;
      EXPECT_EQ(SQLGetCursorName(stmt, reinterpret_cast<SQLCHAR*>(name), sizeof name, &nameLength),
                SQL_SUCCESS);
      EXPECT_EQ(std::string(name, size_t(nameLength)), "EDGES_CURSOR");
      char stored[10] = {};
      SQLLEN storedLength = 0;
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
      SQLGetData(stmt, 1, SQL_C_CHAR, stored, sizeof stored, &storedLength);
      EXPECT_EQ(std::string(stored, size_t(std::max<SQLLEN>(storedLength, 0))),
                wide ? "c\0d"s : "a\0b"s);
      SQLFreeStmt(stmt, SQL_CLOSE);

      // Catalog arguments, each with its terminator counted.
      Arg schemaName = counted(schema), tableName = counted(table), kind = counted("TABLE"),
          column = counted("V");
      Stmt tables(dbc);
      const SQLRETURN listed =
          wide ? SQLTablesW(tables, nullptr, 0, wideArg(schemaName.units), length(schemaName),
                            wideArg(tableName.units), length(tableName), wideArg(kind.units),
                            length(kind))
               : SQLTables(tables, nullptr, 0, narrowOf(schemaName), length(schemaName),
                           narrowOf(tableName), length(tableName), narrowOf(kind), length(kind));
      EXPECT_EQ(firstRow(tables, listed), table + " TABLE");
      Stmt columns(dbc);
      const SQLRETURN described =
          wide ? SQLColumnsW(columns, nullptr, 0, wideArg(schemaName.units), length(schemaName),
                             wideArg(tableName.units), length(tableName), wideArg(column.units),
                             length(column))
               : SQLColumns(columns, nullptr, 0, narrowOf(schemaName), length(schemaName),
                            narrowOf(tableName), length(tableName), narrowOf(column),
                            length(column));
      EXPECT_EQ(firstRow(columns, described), table + " V");
      Stmt keys(dbc);
      const SQLRETURN keyed =
          wide ? SQLPrimaryKeysW(keys, nullptr, 0, wideArg(schemaName.units), length(schemaName),
                                 wideArg(tableName.units), length(tableName))
               : SQLPrimaryKeys(keys, nullptr, 0, narrowOf(schemaName), length(schemaName),
                                narrowOf(tableName), length(tableName));
      EXPECT_EQ(firstRow(keys, keyed), table + " ID");

      // A connection string, and a statement given back in the server's dialect.
      Arg connection = counted(Derby::shared().connectionString());
      Env connectionEnv;
      SQLSetEnvAttr(connectionEnv, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
      Dbc connected(connectionEnv);
      EXPECT_EQ(
          wide ? SQLDriverConnectW(connected, nullptr, wideArg(connection.units),
                                   length(connection), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)
               : SQLDriverConnect(connected, nullptr, narrowOf(connection), length(connection),
                                  nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
          SQL_SUCCESS)
          << connected.message();
      Arg escaped = counted("SELECT {fn UCASE(V)} FROM \"" + table + "\"");
      char native[200] = {};
      SQLINTEGER nativeLength = 0;
      SQLWCHAR nativeWide[200] = {};
      const SQLRETURN rewritten =
          wide ? SQLNativeSqlW(dbc, wideArg(escaped.units), length(escaped), nativeWide, 200,
                               &nativeLength)
               : SQLNativeSql(dbc, narrowOf(escaped), length(escaped),
                              reinterpret_cast<SQLCHAR*>(native), sizeof native, &nativeLength);
      EXPECT_EQ(rewritten, SQL_SUCCESS);
      const std::string given =
          wide ? bufferText(std::string(reinterpret_cast<char*>(nativeWide), sizeof nativeWide),
                            true)
               : std::string(native);
      EXPECT_THAT(given,
                  testing::AllOf(testing::Not(testing::HasSubstr("{fn")), testing::EndsWith("\"")));
      EXPECT_EQ(size_t(nativeLength), wide ? wideOf(given).size() : given.size());
    }
  });

  // What was stored, read on another connection: the values' terminators are theirs.
  Env env;
  DerbyConnection other(env);
  Stmt stmt(other);
  ASSERT_EQ(
      SQLExecDirect(
          stmt, sqlText("SELECT ID, LENGTH(V), SUBSTR(V, 3, 1) FROM \"" + table + "\" ORDER BY ID"),
          SQL_NTS),
      SQL_SUCCESS)
      << stmt.message();
  std::vector<std::string> rows;
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    SQLINTEGER id = 0, count = 0;
    char last[4] = {};
    SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, nullptr);
    SQLGetData(stmt, 2, SQL_C_SLONG, &count, 0, nullptr);
    SQLGetData(stmt, 3, SQL_C_CHAR, last, sizeof last, nullptr);
    rows.push_back(std::to_string(id) + " " + std::to_string(count) + " " + last);
  }
  std::vector<std::string> expected;
  for (int id = 1; id <= key; ++id)
    expected.push_back(std::to_string(id) + " 3 " + (id % 2 ? "b" : "d"));
  EXPECT_EQ(rows, expected);
}

// ---- A NUMERIC structure ----

struct NumericValue {
  std::string column;
  SQLSMALLINT sqlType;
  SQLULEN size;
  SQLSMALLINT digits;
  uint64_t magnitude;
  int8_t scale;  // the structure's own
  enum class Set { None, ByField, ByRecord } set = Set::None;
  int8_t apdScale = 0;  // as the application sets it in the APD, with a precision of 10
  std::string stored{};
};

// One structure is one number in every column: at the APD's precision and scale where the
// application set them, else at the structure's own.
TEST(NumericStructures, AValueIsOneNumberWhateverTheColumn) {
  using enum NumericValue::Set;
  const NumericValue cases[] = {
      {"d", SQL_DECIMAL, 10, 2, 1234, 2, None, 0, "12.34"},
      {"i", SQL_INTEGER, 0, 0, 1200, 2, None, 0, "12"},
      {"f", SQL_DOUBLE, 0, 0, 1234, 2, None, 0, "12.34"},
      {"v", SQL_VARCHAR, 20, 0, 1234, 2, None, 0, "12.34"},
      {"d", SQL_DECIMAL, 10, 2, 1234, 0, ByField, 2, "12.34"},
      {"i", SQL_INTEGER, 0, 0, 1200, 0, ByField, 2, "12"},
      {"f", SQL_DOUBLE, 0, 0, 1234, 0, ByField, 2, "12.34"},
      {"v", SQL_VARCHAR, 20, 0, 1234, 0, ByField, 2, "12.34"},
      {"v", SQL_VARCHAR, 20, 0, 1234, 0, ByRecord, 2, "12.34"},
      {"d", SQL_DECIMAL, 10, 2, 1234, 2, ByField, 0, "1234.00"},
      {"f", SQL_DOUBLE, 0, 0, 1234, 2, ByRecord, 0, "1234"},
  };
  const std::string table =
      createOwnTable("NS", "k INT, d DECIMAL(10,2), i INT, f DOUBLE, v VARCHAR(20)");
  Env env;
  DerbyConnection dbc(env);
  for (const NumericValue& c : cases) {
    const int key = int(&c - cases);
    const std::string where = "case " + std::to_string(key);
    Stmt insert(dbc);
    SQLINTEGER k = key;
    SQL_NUMERIC_STRUCT value{};
    value.precision = 10;
    value.scale = SQLSCHAR(c.scale);
    value.sign = 1;
    std::memcpy(value.val, &c.magnitude, sizeof c.magnitude);
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
    ASSERT_EQ(SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_NUMERIC, c.sqlType, c.size,
                               c.digits, &value, 0, nullptr),
              SQL_SUCCESS)
        << where << ": " << insert.message();
    SQLHDESC apd = nullptr;
    SQLGetStmtAttr(insert, SQL_ATTR_APP_PARAM_DESC, &apd, 0, nullptr);
    if (c.set == ByField) {
      // Each field but the data pointer unbinds the record, which the pointer binds again.
      for (const auto& [field, setting] : {std::pair{SQL_DESC_TYPE, SQLLEN{SQL_C_NUMERIC}},
                                           {SQL_DESC_PRECISION, SQLLEN{10}},
                                           {SQL_DESC_SCALE, SQLLEN{c.apdScale}}}) {
        ASSERT_EQ(SQLSetDescField(apd, 2, SQLSMALLINT(field), SQLPOINTER(setting), 0), SQL_SUCCESS)
            << where;
      }
      ASSERT_EQ(SQLSetDescField(apd, 2, SQL_DESC_DATA_PTR, &value, 0), SQL_SUCCESS) << where;
    } else if (c.set == ByRecord) {
      ASSERT_EQ(SQLSetDescRec(apd, 2, SQL_C_NUMERIC, 0, sizeof value, 10, c.apdScale, &value,
                              nullptr, nullptr),
                SQL_SUCCESS)
          << where;
    }
    EXPECT_EQ(SQLExecDirect(
                  insert, sqlText("INSERT INTO " + table + " (k, " + c.column + ") VALUES (?, ?)"),
                  SQL_NTS),
              SQL_SUCCESS)
        << where << ": " << insert.message();
  }

  Env otherEnv;
  DerbyConnection other(otherEnv);
  for (const NumericValue& c : cases) {
    const int key = int(&c - cases);
    Stmt query(other);
    const bool real = c.column == "f";
    const std::string text = real ? c.column : "TRIM(CAST(" + c.column + " AS CHAR(40)))";
    ASSERT_EQ(SQLExecDirect(query,
                            sqlText("SELECT " + text + " FROM " + table +
                                    " WHERE k = " + std::to_string(key)),
                            SQL_NTS),
              SQL_SUCCESS)
        << query.message();
    char seen[60] = {};
    double number = 0;
    if (real) {
      SQLBindCol(query, 1, SQL_C_DOUBLE, &number, 0, nullptr);
    } else {
      SQLBindCol(query, 1, SQL_C_CHAR, seen, sizeof seen, nullptr);
    }
    const std::string got =
        SQLFetch(query) != SQL_SUCCESS ? "none"
        : real ? std::string(seen, std::to_chars(seen, seen + sizeof seen - 1, number).ptr)
               : std::string(seen);
    EXPECT_EQ(got, c.stored) << "case " << key;
  }
}

// ---- A CHAR column's blanks under SQL_ATTR_MAX_LENGTH ----

struct LimitedChar {
  std::string value;  // UTF-8, stored in a CHAR(10)
  std::initializer_list<const AppCodePage*> pages;
  std::string narrow;  // UTF-8 of what an 8-bit buffer holds
  std::string wide;    // UTF-8 of what a wide buffer holds
};

// The blanks that pad a CHAR value are data: a bound column and SQLGetData give one answer, the
// value's first characters as far as the limit holds whole ones. The limit counts bytes, so a wide
// buffer holds two characters of five bytes.
TEST(LengthLimits, ACharValuesBlanksAreDataForABoundColumnAndSQLGetDataAlike) {
  const std::string e = "\u00e9", a = "\u3042";
  const LimitedChar cases[] = {
      {"abc", {utf8, &latin1, &shiftJis}, "abc  ", "ab"},
      {"a", {utf8, &latin1, &shiftJis}, "a    ", "a "},
      {"abcd" + e, {utf8}, "abcd", "ab"},
      {"abcd" + e, {&latin1}, "abcd" + e, "ab"},
      {"abcd" + a, {utf8, &shiftJis}, "abcd", "ab"},
      {"ab" + a + "d", {&shiftJis}, "ab" + a + "d", "ab"},
      {"a" + e, {utf8}, "a" + e + "  ", "a" + e},
  };
  std::string rows;
  for (const LimitedChar& c : cases) {
    rows += (rows.empty() ? "(" : ", (") + std::to_string(&c - cases) + ", '" + c.value + "')";
  }
  const std::string table = createOwnTable("LC", "k INT, c CHAR(10)", rows);
  for (const LimitedChar& c : cases) {
    const int key = int(&c - cases);
    asApplicationsOf(c.pages, [&](SQLHDBC dbc, const AppCodePage* page) {
      for (const bool bound : {false, true}) {
        for (const bool wide : {false, true}) {
          const std::string where = "case " + std::to_string(key) + (wide ? " wide" : " narrow") +
                                    (bound ? " bound" : " read");
          Stmt stmt(dbc);
          ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_MAX_LENGTH, SQLPOINTER(5), 0), SQL_SUCCESS);
          ASSERT_EQ(
              SQLExecDirect(stmt,
                            sqlText("SELECT c FROM " + table + " WHERE k = " + std::to_string(key)),
                            SQL_NTS),
              SQL_SUCCESS)
              << stmt.message();
          const SQLSMALLINT cType = wide ? SQL_C_WCHAR : SQL_C_CHAR;
          std::string buffer(40, '#');
          SQLLEN length = -99;
          SQLRETURN rc = SQL_ERROR;
          if (bound) {
            SQLBindCol(stmt, 1, cType, buffer.data(), SQLLEN(buffer.size()), &length);
            rc = SQLFetch(stmt);
          } else {
            ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << where;
            rc = SQLGetData(stmt, 1, cType, buffer.data(), SQLLEN(buffer.size()), &length);
          }
          EXPECT_EQ(rc, SQL_SUCCESS) << where << ": " << stmt.message();
          const std::string expected = wide ? c.wide : inPage(page, c.narrow);
          const std::string got = wide ? bufferText(buffer, true) : buffer.c_str();
          EXPECT_EQ(got, expected) << where;
          const SQLLEN expectedLength =
              wide ? SQLLEN(2 * wideOf(c.wide).size()) : SQLLEN(expected.size());
          EXPECT_EQ(length, expectedLength) << where;
        }
      }
    });
  }
}

// ---- Numbers for a BOOLEAN ----

struct TruthValue {
  SQLSMALLINT cType;
  std::string value;    // the bytes of the application's buffer
  std::string outcome;  // "true", "false", or the SQLSTATE of the refusal
};

template <class Value>
std::string bytesOf(const Value& value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

std::string numeric(uint64_t magnitude, bool negative, int8_t scale) {
  SQL_NUMERIC_STRUCT number{};
  number.precision = 10;
  number.scale = SQLSCHAR(scale);
  number.sign = negative ? 0 : 1;
  std::memcpy(number.val, &magnitude, sizeof magnitude);
  return bytesOf(number);
}

// ODBC's rule for a number into SQL_BIT: 0 and 1 as they are; above 0 and below 2, other than 1,
// 22001; below 0, or 2 and above, 22003. Text is read as the number that it writes, in an
// application of UTF-8 and of ISO-8859-1 alike.
TEST(TruthValues, NumbersForABooleanAreZeroOrOneOrRefused) {
  const TruthValue cases[] = {
      {SQL_C_SLONG, bytesOf(SQLINTEGER{0}), "false"},
      {SQL_C_SLONG, bytesOf(SQLINTEGER{1}), "true"},
      {SQL_C_SLONG, bytesOf(SQLINTEGER{12}), "22003"},
      {SQL_C_SLONG, bytesOf(SQLINTEGER{-12}), "22003"},
      {SQL_C_SLONG, bytesOf(SQLINTEGER{2}), "22003"},
      {SQL_C_SLONG, bytesOf(SQLINTEGER{-1}), "22003"},
      {SQL_C_STINYINT, bytesOf(SQLSCHAR{1}), "true"},
      {SQL_C_SBIGINT, bytesOf(SQLBIGINT{12}), "22003"},
      {SQL_C_DOUBLE, bytesOf(1.0), "true"},
      {SQL_C_DOUBLE, bytesOf(0.0), "false"},
      {SQL_C_DOUBLE, bytesOf(12.5), "22003"},
      {SQL_C_DOUBLE, bytesOf(0.25), "22001"},
      {SQL_C_DOUBLE, bytesOf(1.5), "22001"},
      {SQL_C_DOUBLE, bytesOf(-0.5), "22003"},
      {SQL_C_DOUBLE, bytesOf(2.0), "22003"},
      {SQL_C_FLOAT, bytesOf(0.25f), "22001"},
      {SQL_C_NUMERIC, numeric(25, false, 2), "22001"},
      {SQL_C_NUMERIC, numeric(100, false, 2), "true"},
      {SQL_C_NUMERIC, numeric(1250, false, 2), "22003"},
      {SQL_C_NUMERIC, numeric(12, true, 0), "22003"},
      {SQL_C_CHAR, "0", "false"},
      {SQL_C_CHAR, "1", "true"},
      {SQL_C_CHAR, "12", "22003"},
      {SQL_C_CHAR, "-12", "22003"},
      {SQL_C_CHAR, "12.5", "22003"},
      {SQL_C_CHAR, "0.25", "22001"},
      {SQL_C_CHAR, "1.0", "true"},
  };
  const std::string table = createOwnTable("TV", "k INT, b BOOLEAN");
  // Each page's values under keys of their own.
  int firstKey = -100;
  std::vector<std::string> expected;
  asApplicationsOf({utf8, &latin1}, [&](SQLHDBC dbc, const AppCodePage*) {
    firstKey += 100;
    for (const TruthValue& c : cases) {
      const int key = firstKey + int(&c - cases);
      const std::string where = "case " + std::to_string(key);
      Stmt insert(dbc);
      SQLINTEGER k = key;
      std::string buffer = c.value;
      SQLLEN length = SQLLEN(buffer.size());
      SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
      ASSERT_EQ(SQLBindParameter(insert, 2, SQL_PARAM_INPUT, c.cType, SQL_BIT, 1, 0, buffer.data(),
                                 length, &length),
                SQL_SUCCESS)
          << where << ": " << insert.message();
      const SQLRETURN rc =
          SQLExecDirect(insert, sqlText("INSERT INTO " + table + " (k, b) VALUES (?, ?)"), SQL_NTS);
      const bool refused = c.outcome != "true" && c.outcome != "false";
      EXPECT_EQ(rc, refused ? SQL_ERROR : SQL_SUCCESS) << where << ": " << insert.message();
      EXPECT_EQ(insert.sqlstate(), refused ? c.outcome : "") << where;
      if (!refused) expected.push_back(std::to_string(key) + " " + c.outcome);
    }
  });

  Env otherEnv;
  DerbyConnection other(otherEnv);
  Stmt query(other);
  ASSERT_EQ(SQLExecDirect(query, sqlText("SELECT k, b FROM " + table + " ORDER BY k"), SQL_NTS),
            SQL_SUCCESS);
  std::vector<std::string> seen;
  SQLINTEGER k = 0;
  SQLCHAR bit = 0;
  SQLBindCol(query, 1, SQL_C_SLONG, &k, 0, nullptr);
  SQLBindCol(query, 2, SQL_C_BIT, &bit, 0, nullptr);
  while (SQLFetch(query) == SQL_SUCCESS)
    seen.push_back(std::to_string(k) + (bit ? " true" : " false"));
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace zn8::test
