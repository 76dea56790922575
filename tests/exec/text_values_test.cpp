// Text parameter values on the real server: what is refused is refused whole, with nothing stored,
// and what fits its target is stored, whatever the width of the application's characters.
#include <gmock/gmock.h>

#include <atomic>
#include <string>
#include <vector>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

// UTF-16 units as the bytes of an SQL_C_WCHAR buffer.
std::string wideBytes(const std::u16string& units) {
  return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

class TextValues : public testing::Test {
 protected:
  void SetUp() override {
    table = ownName("TV");
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
    ASSERT_EQ(driverConnect(reader, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt create(dbc);
    ASSERT_EQ(
        runAfterClose(create, "CREATE TABLE " + table +
                                  " (id INTEGER, c CLOB(1M), v VARCHAR(32000), lv LONG VARCHAR,"
                                  " n INTEGER)"),
        SQL_SUCCESS)
        << create.message();
  }

  // Inserts `bytes` as `cType`, bound whole or given at execution in one piece, into `column` of
  // row `id`; "" where it succeeds, else the state of the first record.
  std::string insert(int id, const char* column, SQLSMALLINT sqlType, SQLSMALLINT cType,
                     std::string bytes, bool atExecution = false) {
    Stmt insert(dbc);
    SQLINTEGER key = id;
    SQLLEN length = atExecution ? SQL_DATA_AT_EXEC : SQLLEN(bytes.size());
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
    SQLBindParameter(insert, 2, SQL_PARAM_INPUT, cType, sqlType, 1000000, 0,
                     atExecution ? SQLPOINTER(2) : bytes.data(), SQLLEN(bytes.size()), &length);
    SQLRETURN rc =
        runAfterClose(insert, "INSERT INTO " + table + " (id, " + column + ") VALUES (?, ?)");
    if (rc == SQL_NEED_DATA) {
      SQLPOINTER token = nullptr;
      rc = SQLParamData(insert, &token);
      if (rc == SQL_NEED_DATA &&
          SQLPutData(insert, bytes.data(), SQLLEN(bytes.size())) == SQL_ERROR)
        return insert.sqlstate();
      rc = SQLParamData(insert, &token);
    }
    if (rc == SQL_SUCCESS) return "";
    return insert.sqlstate().empty() ? "return code " + std::to_string(rc) : insert.sqlstate();
  }

  // A column of row `id`, read on the other connection as UTF-16; "NULL" for no row or no value.
  std::u16string stored(int id, const char* column) {
    return storedUtf16(reader, table, id, column, 70000);
  }

  Env env;
  Dbc dbc{env}, reader{env};
  std::string table;
};

// A value bound whole that ends inside a character is cut (22001), as its pieces given at
// execution are; a UTF-16 surrogate without its partner is no character (22021). Either way the
// row is not stored, into a CLOB as into a VARCHAR.
TEST_F(TextValues, TextThatIsNoWholeCharactersIsRefusedAndNothingStored) {
  const CodePageVariable utf8{"1208"};
  struct Case {
    const char* name;
    SQLSMALLINT cType;
    std::string bytes;
    const char* state;
  };
  const Case cases[] = {
      {"UTF-8 cut after its lead byte", SQL_C_CHAR, "caf\xc3", "22001"},
      {"UTF-8 cut inside three bytes", SQL_C_CHAR, "x \xe6\x97", "22001"},
      {"UTF-8 with a byte that leads nothing", SQL_C_CHAR, "caf\xe9 x", "22021"},
      {"UTF-16 of an odd length", SQL_C_WCHAR, wideBytes(u"caf\u00e9").substr(0, 7), "22001"},
      {"UTF-16 ending in a lead surrogate", SQL_C_WCHAR, wideBytes({u'a', u'b', 0xD83D}), "22001"},
      {"UTF-16 with a lone lead surrogate", SQL_C_WCHAR, wideBytes({u'a', 0xD83D, u'b'}), "22021"},
      {"UTF-16 with a lone trail surrogate", SQL_C_WCHAR, wideBytes({u'a', 0xDE00, u'b'}), "22021"},
  };
  struct Target {
    const char* column;
    SQLSMALLINT sqlType;
  };
  int id = 0;
  for (const Case& c : cases) {
    for (const Target target : {Target{"c", SQL_CLOB}, Target{"v", SQL_VARCHAR}}) {
      for (const bool atExecution : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + " into " + target.column +
                     (atExecution ? ", at execution" : ", bound"));
        ++id;
        EXPECT_EQ(insert(id, target.column, target.sqlType, c.cType, c.bytes, atExecution),
                  c.state);
        EXPECT_TRUE(stored(id, target.column) == u"NULL");
      }
    }
  }
}

// UTF-16 text is measured against its target as the target counts it: 32,000 ASCII characters
// and 16,000 of two bytes fit a VARCHAR(32000), and a LONG VARCHAR, bound or at execution, as
// any wide type; one more character is too many for the VARCHAR.
TEST_F(TextValues, LongWideTextFitsTheTargetsOwnLimit) {
  const std::u16string ascii(32000, u'a'), accented(16000, u'\u00e9');
  struct Case {
    const char* column;
    SQLSMALLINT sqlType;
    std::u16string text;
    bool atExecution;
    const char* state;
  };
  const Case cases[] = {
      {"v", SQL_WVARCHAR, ascii, false, ""},
      {"v", SQL_VARCHAR, ascii, false, ""},
      {"lv", SQL_LONGVARCHAR, accented, false, ""},
      {"v", SQL_WVARCHAR, accented, false, ""},
      {"v", SQL_WLONGVARCHAR, ascii, true, ""},
      {"v", SQL_WVARCHAR, accented, true, ""},
      {"lv", SQL_WLONGVARCHAR, ascii, false, ""},
      {"lv", SQL_WVARCHAR, accented, true, ""},
      {"v", SQL_WVARCHAR, ascii + u'a', false, "22001"},
      {"v", SQL_WLONGVARCHAR, ascii + u'a', true, "22001"},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + ", " + std::to_string(c.text.size()) + " units of U+" +
                 std::to_string(int(c.text[0])) + (c.atExecution ? ", at execution" : ", bound") +
                 ", as " + std::to_string(c.sqlType));
    ++id;
    EXPECT_EQ(insert(id, c.column, c.sqlType, SQL_C_WCHAR, wideBytes(c.text), c.atExecution),
              c.state);
    EXPECT_TRUE(stored(id, c.column) == (*c.state ? u"NULL" : c.text));
  }
}

// Character data given in pieces make one value only for a character or binary target: an
// INTEGER's second piece is refused (HY019), and nothing is stored.
TEST_F(TextValues, PiecesOfANumberAreRefusedAtTheSecond) {
  Stmt insert(dbc);
  SQLINTEGER key = 1;
  SQLLEN atExecution = SQL_DATA_AT_EXEC;
  SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
  SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0, SQLPOINTER(2), 0,
                   &atExecution);
  ASSERT_EQ(runAfterClose(insert, "INSERT INTO " + table + " (id, n) VALUES (?, ?)"),
            SQL_NEED_DATA);
  SQLPOINTER token = nullptr;
  ASSERT_EQ(SQLParamData(insert, &token), SQL_NEED_DATA) << insert.message();
  char first[] = "47", second[] = "41";
  ASSERT_EQ(SQLPutData(insert, first, 2), SQL_SUCCESS) << insert.message();
  EXPECT_EQ(SQLPutData(insert, second, 2), SQL_ERROR);
  EXPECT_EQ(insert.sqlstate(), "HY019") << insert.message();
  SQLParamData(insert, &token);
  EXPECT_TRUE(stored(1, "n") == u"NULL");
}

// The count of parameter sets processed is the number of sets that went to the server: 1 for a
// single set, as for an array of one.
TEST_F(TextValues, TheSetsProcessedCountEachSet) {
  for (const SQLULEN sets : {SQLULEN(1), SQLULEN(2), SQLULEN(3)}) {
    SCOPED_TRACE(std::to_string(sets) + " sets");
    Stmt insert(dbc);
    SQLINTEGER keys[3] = {10, 11, 12};
    SQLULEN processed = 99;
    ASSERT_EQ(SQLSetStmtAttr(insert, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(sets), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(insert, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys, 0, nullptr);
    ASSERT_EQ(runAfterClose(insert, "INSERT INTO " + table + " (id) VALUES (?)"), SQL_SUCCESS)
        << insert.message();
    EXPECT_EQ(processed, sets);
    ASSERT_EQ(SQLPrepare(insert, sqlText("DELETE FROM " + table + " WHERE id = ?"), SQL_NTS),
              SQL_SUCCESS);
    processed = 99;
    ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS) << insert.message();
    EXPECT_EQ(processed, sets);
  }
}

}  // namespace
}  // namespace zn8::test
