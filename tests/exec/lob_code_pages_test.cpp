// LOB text from applications whose code page is not UTF-8, on the real server: whichever way the
// value comes (bound, in an array, at execution, streamed), the server stores the text that the
// application meant, as reading it back in UTF-16 shows.
#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

std::string uniqueName() { return ownName("LOBCP"); }

// What each application means: characters that its page has, of one and of two bytes there. The
// pages that not every C library converts are tried where it does.
struct Meant {
  const AppCodePage& page;
  std::string utf8;
  bool everywhere;
};
const Meant texts[] = {
    {latin1, "caf\u00e9 \u00e0 la cr\u00e8me, \u00bd \u00fc\u00df", true},
    {windows1252, "caf\u00e9 \u20ac5 \u201cquoted\u201d \u2013 \u0153", false},
    {shiftJis, "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 abc \uff71\uff72", true},
    {ibm943, "\u6771\u4eac\u90fd x \u30ab\u30bf\u30ab\u30ca", false},
    {gbk, "\u4e2d\u6587\u6587\u672c abc \u6c49\u5b57", false},
};

// The first character of the text beyond ASCII, or the first that the page writes in more than
// one byte; "" for none.
std::string firstCharacter(const Meant& meant, bool wideInPage) {
  for (size_t at = 0; at < meant.utf8.size();) {
    const auto lead = uint8_t(meant.utf8[at]);
    const size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string character = meant.utf8.substr(at, width);
    const size_t inPage = textIn(meant.page, character).value_or("").size();
    if (wideInPage ? inPage > 1 : width > 1) return character;
    at += width;
  }
  return "";
}

// The first byte of a character that the page writes in more than one, which alone ends a text
// inside a character.
std::optional<std::string> leadByteOfWideCharacter(const Meant& meant) {
  const std::string character = firstCharacter(meant, true);
  if (character.empty()) return std::nullopt;
  return textIn(meant.page, character)->substr(0, 1);
}

enum class Way { Bound, BoundLong, Array, Chained, AtExecution, Streamed };
constexpr const char* wayNames[] = {"bound",      "bound, 300 KB", "in an array",
                                    "in a chain", "at execution",  "streamed"};

// A file holds text in the application's page, as a buffer does, and as the file that a column
// is fetched into receives it.
void storeFromFile(SQLHDBC dbc, const std::string& table, int id, const std::string& text) {
  const std::string name = testing::TempDir() + "lobcp" + std::to_string(::getpid()) + ".txt";
  std::ofstream(name, std::ios::binary) << text;
  Stmt insert(dbc);
  SQLINTEGER key = id;
  SQLSMALLINT nameLength = SQLSMALLINT(name.size());
  SQLUINTEGER options = SQL_FILE_READ;
  SQLLEN indicator = 0;
  SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
  ASSERT_EQ(SQLBindFileToParam(insert, 2, SQL_CLOB, sqlText(name), &nameLength, &options,
                               SQLSMALLINT(name.size()), &indicator),
            SQL_SUCCESS)
      << insert.message();
  EXPECT_EQ(runAfterClose(insert, "INSERT INTO " + table + " (id, c) VALUES (?, ?)"), SQL_SUCCESS)
      << insert.message();
  std::remove(name.c_str());
}

// A column of the test's table, and the SQL type that its parameter is bound as.
struct Target {
  const char* column;
  SQLSMALLINT sqlType;
  SQLULEN size;
};
constexpr Target clob{"c", SQL_CLOB, 1000000}, varchar{"v", SQL_VARCHAR, 200};
constexpr Target fixedChar{"f", SQL_CHAR, 20}, longVarchar{"lv", SQL_LONGVARCHAR, 32700};
constexpr Target textTargets[] = {clob, varchar, fixedChar, longVarchar};

class LobTextInCodePages : public testing::Test {
 protected:
  // Stores `value` (in the application's page) in row `id` the way `way` says, the VARCHAR beside
  // it where it fits.
  void store(SQLHDBC dbc, SQLHDBC streaming, Way way, int id, const std::string& value) {
    const bool withVarchar = value.size() < 200;
    std::vector<Target> targets = {clob};
    if (withVarchar) targets.push_back(varchar);
    ASSERT_EQ(put(dbc, streaming, way, id, value, targets), "") << lastMessage;
  }

  // Offers `value` as `cType` to each of `targets` of row `id` the way `way` says. Gives "" where
  // the insert succeeds, else the state of the record of the call that failed.
  std::string put(SQLHDBC dbc, SQLHDBC streaming, Way way, int id, const std::string& value,
                  const std::vector<Target>& targets, SQLSMALLINT cType = SQL_C_CHAR) {
    Stmt insert(way == Way::Streamed ? streaming : dbc);
    SQLINTEGER keys[2] = {id, id + 1};
    SQLLEN lengths[2] = {SQLLEN(value.size()), SQLLEN(value.size())};
    SQLLEN atExecution = SQL_DATA_AT_EXEC;
    std::string twice = value;
    if (way == Way::Array) {
      // Two sets, column-wise: each value in a slot of the same width.
      twice.resize(value.size() + 1);
      twice += value + '\0';
      EXPECT_EQ(SQLSetStmtAttr(insert, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(2), 0), SQL_SUCCESS);
    }
    const bool given = way == Way::AtExecution || way == Way::Streamed;
    SQLPOINTER data = given ? SQLPOINTER(1) : twice.data();
    SQLLEN* indicator = given ? &atExecution : lengths;
    const SQLLEN slot = way == Way::Array ? SQLLEN(value.size() + 1) : SQLLEN(value.size());
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys, 0, nullptr);
    std::string columns = "id", markers = "?";
    for (size_t i = 0; i < targets.size(); ++i) {
      SQLBindParameter(insert, SQLUSMALLINT(i + 2), SQL_PARAM_INPUT, cType, targets[i].sqlType,
                       targets[i].size, 0, data, slot, indicator);
      columns += std::string(", ") + targets[i].column;
      markers += ", ?";
    }
    const std::string sql = "INSERT INTO " + table + " (" + columns + ") VALUES (" + markers + ")";
    const auto chaining = [&](SQLINTEGER attribute) {
      return SQLSetStmtAttr(insert, attribute, SQLPOINTER(1), 0);
    };
    SQLRETURN rc = SQL_ERROR;
    if (way == Way::Chained) {
      // A chain's members are prepared statements, sent together when it ends.
      if (SQLPrepare(insert, sqlText(sql), SQL_NTS) != SQL_SUCCESS) return outcome(insert);
      EXPECT_EQ(chaining(SQL_ATTR_CHAINING_BEGIN), SQL_SUCCESS) << insert.message();
      rc = SQLExecute(insert);
      const std::string executed = rc == SQL_SUCCESS ? "" : outcome(insert);
      rc = chaining(SQL_ATTR_CHAINING_END);
      if (!executed.empty()) return executed;
    } else {
      rc = runAfterClose(insert, sql);
    }
    // At execution the pieces are of 3 bytes, which cut the characters of two bytes.
    while (rc == SQL_NEED_DATA) {
      SQLPOINTER token = nullptr;
      rc = SQLParamData(insert, &token);
      if (rc != SQL_NEED_DATA) break;
      for (size_t at = 0; at < value.size(); at += 3) {
        std::string piece = value.substr(at, 3);
        if (SQLPutData(insert, piece.data(), SQLLEN(piece.size())) != SQL_SUCCESS) {
          return outcome(insert);
        }
      }
    }
    return rc == SQL_SUCCESS ? "" : outcome(insert);
  }

  // The state of a refusal; its message goes to `lastMessage`, for the failure of a test.
  std::string outcome(const Stmt& refused) {
    lastMessage = refused.message();
    return refused.sqlstate().empty() ? "no record" : refused.sqlstate();
  }

  // A column of row `id` as UTF-16; "NULL" for no row or no value.
  std::u16string storedText(SQLHDBC dbc, int id, const char* column) {
    return storedUtf16(dbc, table, id, column, 400000);
  }

  std::string table = uniqueName();
  std::string lastMessage;
};

TEST_F(LobTextInCodePages, TheServerStoresTheTextThatTheApplicationMeant) {
  {
    Env env;
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt create(dbc);
    ASSERT_EQ(runAfterClose(create, "CREATE TABLE " + table +
                                        " (id INTEGER, c CLOB(1M), v VARCHAR(200), f CHAR(20),"
                                        " lv LONG VARCHAR)"),
              SQL_SUCCESS)
        << create.message();
  }
  int id = 0;
  for (const Meant& meant : texts) {
    AsApplicationOf application(meant.page);
    if (!application.active()) {
      if (meant.everywhere) ADD_FAILURE() << meant.page.name << " could not be made a locale";
      continue;
    }
    const std::string value = *textIn(meant.page, meant.utf8);
    ASSERT_NE(value, meant.utf8) << meant.page.name;  // the page writes it otherwise than UTF-8
    std::string longValue, longMeant;
    while (longValue.size() < 300000) longValue += value, longMeant += meant.utf8;

    // What is stored is read back as UTF-16 on a connection of its own.
    Env env;
    Dbc dbc(env), streaming(env), reader(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
    ASSERT_EQ(driverConnect(streaming, Derby::shared().connectionString() + "StreamPutData=1;"),
              SQL_SUCCESS);
    ASSERT_EQ(driverConnect(reader, Derby::shared().connectionString()), SQL_SUCCESS);
    for (const Way way :
         {Way::Bound, Way::BoundLong, Way::Array, Way::Chained, Way::AtExecution, Way::Streamed}) {
      SCOPED_TRACE(std::string(meant.page.name) + ", " + wayNames[int(way)]);
      id += 10;
      const bool isLong = way == Way::BoundLong;
      ASSERT_NO_FATAL_FAILURE(store(dbc, streaming, way, id, isLong ? longValue : value));
      const std::u16string expected = utf16Of(isLong ? longMeant : meant.utf8);
      EXPECT_TRUE(storedText(reader, id, "c") == expected);
      if (!isLong) {
        EXPECT_TRUE(storedText(reader, id, "v") == expected);
      }
      if (way == Way::Array) {
        EXPECT_TRUE(storedText(reader, id + 1, "c") == expected);
      }
    }
    {
      SCOPED_TRACE(std::string(meant.page.name) + ", from a file");
      id += 10;
      ASSERT_NO_FATAL_FAILURE(storeFromFile(dbc, table, id, value));
      EXPECT_TRUE(storedText(reader, id, "c") == utf16Of(meant.utf8));
    }

    // A value that ends inside a character of the page, and one with a byte that is no character
    // of it, are refused whichever way they come, and nothing of them is stored.
    struct Refused {
      std::string value;
      const char* state;
    };
    std::vector<Refused> refused;
    if (const std::optional<std::string> lead = leadByteOfWideCharacter(meant)) {
      refused.push_back({value + *lead, "22001"});
    }
    if (&meant.page == &windows1252) {
      for (const char undefined : {'\x81', '\x8d', '\x8f', '\x90', '\x9d'})
        refused.push_back({std::string("caf\xe9 ") + undefined + " x", "22021"});
    }
    for (const Refused& bad : refused) {
      for (const Way way :
           {Way::Bound, Way::Array, Way::Chained, Way::AtExecution, Way::Streamed}) {
        for (const Target& target : {clob, varchar}) {
          SCOPED_TRACE(std::string(meant.page.name) + ", refused " + bad.state + ", " +
                       wayNames[int(way)] + ", into " + target.column);
          id += 10;
          EXPECT_EQ(put(dbc, streaming, way, id, bad.value, {target}), bad.state) << lastMessage;
          EXPECT_TRUE(storedText(reader, id, target.column) == u"NULL");
          EXPECT_TRUE(storedText(reader, id + 1, target.column) == u"NULL");
        }
      }
    }

    // SQL_C_BINARY gives a text column the server's own bytes, as a text column read as
    // SQL_C_BINARY gives them back: the server's encoding of text is stored as that text, and
    // the application's, which no server's encoding reads, is refused.
    const std::string serverBytes = "c\u00e9 \u65e5";  // the server's page is UTF-8
    const std::string applicationBytes = "c" + *textIn(meant.page, firstCharacter(meant, false));
    for (const Way way : {Way::Bound, Way::AtExecution}) {
      for (const Target& target : textTargets) {
        SCOPED_TRACE(std::string(meant.page.name) + ", binary, " + wayNames[int(way)] + ", into " +
                     target.column);
        id += 10;
        EXPECT_EQ(put(dbc, streaming, way, id, serverBytes, {target}, SQL_C_BINARY), "")
            << lastMessage;
        std::u16string expected = utf16Of(serverBytes);
        if (target.sqlType == SQL_CHAR) expected.resize(target.size, u' ');
        EXPECT_TRUE(storedText(reader, id, target.column) == expected);
        id += 10;
        EXPECT_EQ(put(dbc, streaming, way, id, applicationBytes, {target}, SQL_C_BINARY), "22021")
            << lastMessage;
        EXPECT_TRUE(storedText(reader, id, target.column) == u"NULL");
      }
    }
  }
}

// UTF-16 text given at execution to a LOB from an application whose 8-bit page lacks some of its
// characters is stored whole: nothing of it goes through that page.
TEST_F(LobTextInCodePages, WideTextAtExecutionIsStoredWhole) {
  const AsApplicationOf application(latin1);
  ASSERT_TRUE(application.active()) << "ISO-8859-1 could not be made a locale";
  Env env;
  Dbc dbc(env), streaming(env), promoting(env), spilling(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
  ASSERT_EQ(driverConnect(streaming, Derby::shared().connectionString() + "StreamPutData=1;"),
            SQL_SUCCESS);
  ASSERT_EQ(driverConnect(promoting, Derby::shared().connectionString() + "PromoteLongVarToLOB=1;"),
            SQL_SUCCESS);
  // The pieces of a value beyond the threshold wait in a file.
  ASSERT_EQ(
      driverConnect(spilling, Derby::shared().connectionString() + "LOBFileThreshold=100000;"),
      SQL_SUCCESS);
  {
    Stmt create(dbc);
    ASSERT_EQ(runAfterClose(create,
                            "CREATE TABLE " + table + " (id INTEGER, c CLOB(1M), v VARCHAR(200))"),
              SQL_SUCCESS)
        << create.message();
  }
  std::u16string text;
  while (text.size() < 200000) text += utf16Of("gr\u00fc\u00dfe, \u6771\u4eac; ");
  struct Case {
    const char* name;
    SQLHDBC on;
    SQLSMALLINT sqlType;
    size_t units, piece;  // of the text, and of each SQLPutData, in UTF-16 units
    bool lengthGiven;     // SQL_LEN_DATA_AT_EXEC with the value's bytes
  };
  const Case cases[] = {
      {"short, as a CLOB", dbc, SQL_CLOB, 11, 4, false},
      {"long, as a CLOB", dbc, SQL_CLOB, text.size(), 4096, false},
      {"long, streamed", streaming, SQL_CLOB, text.size(), 4095, false},
      {"long, as a long type made a LOB", promoting, SQL_WLONGVARCHAR, text.size(), 8192, false},
      {"long, its length given, in one piece", promoting, SQL_WLONGVARCHAR, text.size(),
       text.size(), true},
      {"long, its length given, in pieces", dbc, SQL_CLOB, text.size(), 4096, true},
      {"long, through a file", spilling, SQL_CLOB, text.size(), 4096, false},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string value = text.substr(0, c.units);
    Stmt insert(c.on);
    SQLINTEGER key = ++id;
    SQLLEN atExecution =
        c.lengthGiven ? SQL_LEN_DATA_AT_EXEC(SQLLEN(value.size() * 2)) : SQL_DATA_AT_EXEC;
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
    SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, c.sqlType, 1000000, 0, SQLPOINTER(1),
                     0, &atExecution);
    SQLRETURN rc = runAfterClose(insert, "INSERT INTO " + table + " (id, c) VALUES (?, ?)");
    ASSERT_EQ(rc, SQL_NEED_DATA) << insert.message();
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQLParamData(insert, &token), SQL_NEED_DATA) << insert.message();
    for (size_t at = 0; at < value.size(); at += c.piece) {
      std::u16string piece = value.substr(at, c.piece);
      ASSERT_EQ(SQLPutData(insert, piece.data(), SQLLEN(piece.size() * 2)), SQL_SUCCESS)
          << insert.message();
    }
    ASSERT_EQ(SQLParamData(insert, &token), SQL_SUCCESS) << insert.message();
    const std::u16string stored = storedText(dbc, id, "c");
    EXPECT_EQ(stored.size(), value.size());
    EXPECT_TRUE(stored == value);
  }
}

}  // namespace
}  // namespace zn8::test
