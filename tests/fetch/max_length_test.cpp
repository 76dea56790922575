// SQL_ATTR_MAX_LENGTH on the real server: the most bytes of a character or binary value that a
// fetch or SQLGetData hands out, cut without a truncation warning, with the cut length told;
// numbers keep their whole text, and 0 hands out everything.
#include <gmock/gmock.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/app_code_page.h"
#include "support/derby_connection.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;

constexpr SQLULEN limit = 4;

// What one call hands out: the bytes before the terminator, the length or indicator, the return
// code and the SQLSTATE of its one record, if any.
struct Read {
  std::string bytes;
  SQLLEN length;
  SQLRETURN rc = SQL_SUCCESS;
  std::string sqlstate = "";
};

// "abcßef" in UTF-8: its fourth character takes the fourth and fifth bytes.
constexpr const char* sharpS =
    "abc\xC3\x9F"
    "ef";

// Row 1 holds six characters or bytes in each column that takes them, a number of six digits, and
// `sharpS`.
class MaxLength : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const CodePageVariable utf8{"1208"};
    table = new std::string(
        createOwnTable("ML",
                       "id INTEGER, v VARCHAR(10), c CHAR(10), lv LONG VARCHAR, cl CLOB(1K), "
                       "vb VARCHAR(10) FOR BIT DATA, bl BLOB(1K), n INTEGER, u VARCHAR(10)",
                       "(1, 'abcdef', 'abcdef', 'abcdef', 'abcdef', X'616263646566', "
                       "CAST(X'616263646566' AS BLOB(1K)), 123456, '"s +
                           sharpS + "')"));
  }
  static void TearDownTestSuite() { delete table; }

  void SetUp() override {
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_MAX_LENGTH, SQLPOINTER(limit), 0), SQL_SUCCESS);
  }

  SQLRETURN open(const std::string& column) {
    return runAfterClose(stmt, "SELECT " + column + " FROM " + *table + " WHERE id = 1");
  }

  // The text or bytes in `buffer` that a call with this outcome handed out.
  static std::string handedOut(SQLSMALLINT cType, const std::vector<char>& buffer, SQLLEN length) {
    if (cType == SQL_C_CHAR) return buffer.data();
    if (cType == SQL_C_WCHAR) {
      std::string narrow;
      for (size_t at = 0; at + 1 < buffer.size() && (buffer[at] || buffer[at + 1]); at += 2)
        narrow += buffer[at];
      return narrow;
    }
    return {buffer.data(), size_t(std::min<SQLLEN>(length, SQLLEN(buffer.size())))};
  }

  Read getData(SQLSMALLINT cType, SQLLEN size) {
    std::vector<char> buffer(size_t(size), '\0');
    SQLLEN length = 0;
    const SQLRETURN rc = SQLGetData(stmt, 1, cType, buffer.data(), size, &length);
    if (rc == SQL_NO_DATA) return {"", 0, rc};
    return {handedOut(cType, buffer, length), length, rc, stmt.sqlstate()};
  }

  // Text beyond ASCII is sent and compared as an application of UTF-8 has it.
  const CodePageVariable utf8{"1208"};
  Env env;
  DerbyConnection dbc{env};
  Stmt stmt{dbc};
  static inline std::string* table = nullptr;
};

struct Case {
  const char* column;
  SQLSMALLINT cType;
  SQLLEN buffer;
  Read whole;  // what a bound column and the first SQLGetData receive
};

// Bound and by SQLGetData, with room for the whole value and with less than the limit.
constexpr SQLLEN room = 40;
const Case cases[] = {
    {"v", SQL_C_CHAR, room, {"abcd", 4}},
    {"c", SQL_C_CHAR, room, {"abcd", 4}},
    {"lv", SQL_C_CHAR, room, {"abcd", 4}},
    {"cl", SQL_C_CHAR, room, {"abcd", 4}},
    {"vb", SQL_C_BINARY, room, {"abcd", 4}},
    {"bl", SQL_C_BINARY, room, {"abcd", 4}},
    {"v", SQL_C_WCHAR, room, {"ab", 4}},
    {"cl", SQL_C_WCHAR, room, {"ab", 4}},
    {"vb", SQL_C_CHAR, room, {"6162", 4}},
    {"n", SQL_C_CHAR, room, {"123456", 6}},
    {"u", SQL_C_CHAR, room, {"abc", 3}},  // the limit falls inside a character of two bytes
    {"v", SQL_C_CHAR, 3, {"ab", 4, SQL_SUCCESS_WITH_INFO, "01004"}},
    {"cl", SQL_C_CHAR, 3, {"ab", 4, SQL_SUCCESS_WITH_INFO, "01004"}},
    {"bl", SQL_C_BINARY, 3, {"abc", 4, SQL_SUCCESS_WITH_INFO, "01004"}},
    {"v", SQL_C_WCHAR, 4, {"a", 4, SQL_SUCCESS_WITH_INFO, "01004"}},
};

TEST_F(MaxLength, BoundColumnsReceiveAtMostTheLimit) {
  for (const SQLULEN rows : {1, 2}) {
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0), SQL_SUCCESS);
    for (const Case& test : cases) {
      SCOPED_TRACE(test.column + " as "s + std::to_string(test.cType) + " into " +
                   std::to_string(test.buffer) + ", rowset " + std::to_string(rows));
      std::vector<char> buffer(size_t(test.buffer) * rows, '\0');
      std::vector<SQLLEN> lengths(rows, 0);
      ASSERT_EQ(open(test.column), SQL_SUCCESS) << stmt.message();
      SQLBindCol(stmt, 1, test.cType, buffer.data(), test.buffer, lengths.data());
      EXPECT_EQ(SQLFetch(stmt), test.whole.rc);
      EXPECT_EQ(stmt.sqlstate(), test.whole.sqlstate);
      buffer.resize(size_t(test.buffer));
      EXPECT_EQ(handedOut(test.cType, buffer, lengths[0]), test.whole.bytes);
      EXPECT_EQ(lengths[0], test.whole.length);
      SQLFreeStmt(stmt, SQL_UNBIND);
    }
  }
}

TEST_F(MaxLength, GetDataHandsOutAtMostTheLimitInPieces) {
  struct Pieces {
    const char* column;
    SQLSMALLINT cType;
    SQLLEN buffer;
    std::vector<Read> reads;  // then SQL_NO_DATA
  };
  const Read cut{"", 0, SQL_SUCCESS_WITH_INFO, "01004"};
  const auto piece = [&](std::string bytes, SQLLEN length) {
    return Read{std::move(bytes), length, cut.rc, cut.sqlstate};
  };
  std::vector<Pieces> table;
  for (const Case& test : cases)
    table.push_back({test.column, test.cType, test.buffer, {test.whole}});
  for (const char* column : {"v", "lv", "cl"}) {
    table.push_back({column, SQL_C_CHAR, 3, {piece("ab", 4), {"cd", 2}}});
    table.push_back({column, SQL_C_WCHAR, 4, {piece("a", 4), {"b", 2}}});
  }
  for (const char* column : {"vb", "bl"})
    table.push_back({column, SQL_C_BINARY, 3, {piece("abc", 4), {"d", 1}}});

  for (const Pieces& test : table) {
    SCOPED_TRACE(test.column + " as "s + std::to_string(test.cType) + " into " +
                 std::to_string(test.buffer));
    ASSERT_EQ(open(test.column), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    for (const Read& expected : test.reads) {
      const Read read = getData(test.cType, test.buffer);
      EXPECT_EQ(read.rc, expected.rc);
      EXPECT_EQ(read.sqlstate, expected.sqlstate);
      EXPECT_EQ(read.bytes, expected.bytes);
      EXPECT_EQ(read.length, expected.length);
    }
    if (test.reads.back().rc == SQL_SUCCESS) {
      EXPECT_EQ(getData(test.cType, test.buffer).rc, SQL_NO_DATA);
    }
  }
}

// The limit holds wherever a fetch finds its row, and a change of it holds from the next fetch:
// a static cursor scrolled over the rows it holds, and the same statement's forward cursor.
TEST_F(MaxLength, ScrolledRowsAndChangedLimitsHold) {
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS);
  char text[room] = {};
  SQLLEN length = 0;
  ASSERT_EQ(runAfterClose(stmt, "SELECT v FROM " + *table + " UNION ALL SELECT v FROM " + *table),
            SQL_SUCCESS)
      << stmt.message();
  SQLBindCol(stmt, 1, SQL_C_CHAR, text, room, &length);
  for (const SQLSMALLINT orientation :
       {SQL_FETCH_LAST, SQL_FETCH_FIRST, SQL_FETCH_NEXT, SQL_FETCH_PRIOR}) {
    SCOPED_TRACE(orientation);
    ASSERT_EQ(SQLFetchScroll(stmt, orientation, 0), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(std::tuple(std::string(text), length), std::tuple("abcd"s, 4));
  }
  // A limit changed on the open cursor holds from its next fetch.
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_MAX_LENGTH, SQLPOINTER(2), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(std::tuple(std::string(text), length), std::tuple("ab"s, 2));

  for (const SQLULEN given : {SQLULEN{0}, SQLULEN{5}, SQLULEN{0}}) {
    SCOPED_TRACE(given);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_MAX_LENGTH, SQLPOINTER(given), 0), SQL_SUCCESS);
    ASSERT_EQ(open("v"), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(std::string(text), given == 0 ? "abcdef"s : "abcde"s);
    EXPECT_EQ(length, given == 0 ? 6 : 5);
  }
}

// The connection's default, set through either version's call, is a new statement's limit, and
// ODBC 2's statement option sets it too.
TEST_F(MaxLength, TheConnectionsDefaultAndOdbc2OptionsLimitAlike) {
  const std::vector<std::function<SQLRETURN(SQLHSTMT)>> settings = {
      [&](SQLHSTMT) { return SQLSetConnectAttr(dbc, SQL_ATTR_MAX_LENGTH, SQLPOINTER(3), 0); },
      [&](SQLHSTMT) { return SQLSetConnectOption(dbc, SQL_MAX_LENGTH, 3); },
      [&](SQLHSTMT on) { return SQLSetStmtOption(on, SQL_MAX_LENGTH, 3); },
  };
  for (size_t way = 0; way < settings.size(); ++way) {
    SCOPED_TRACE(way);
    SQLSetConnectAttr(dbc, SQL_ATTR_MAX_LENGTH, SQLPOINTER(0), 0);
    Stmt fresh(dbc);
    ASSERT_EQ(settings[way](fresh), SQL_SUCCESS) << dbc.message();
    Stmt after(dbc);
    SQLHSTMT used = way == 2 ? SQLHSTMT(fresh) : SQLHSTMT(after);
    ASSERT_EQ(runAfterClose(used, "SELECT v FROM " + *table), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(used), SQL_SUCCESS);
    char text[room] = {};
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(used, 1, SQL_C_CHAR, text, room, &length), SQL_SUCCESS);
    EXPECT_EQ(std::tuple(std::string(text), length), std::tuple("abc"s, 3));
  }
}

// The limit cuts a text at a whole character, the same wherever it is read: bound, in one call,
// in pieces joined, and streamed; binary data as text at a whole byte; a limit beyond every value
// cuts nothing. Applications of UTF-8, ISO-8859-1 and Shift-JIS.
TEST(MaxLengthCuts, AtAWholeCharacterHoweverTheValueIsRead) {
  const std::string table = [] {
    const CodePageVariable utf8{"1208"};
    return createOwnTable("MC",
                          "id INTEGER, v VARCHAR(20), cl CLOB(1K), vb VARCHAR(8) FOR BIT DATA",
                          "(1, 'a\u00e9\u3042\U0001F600xyz', 'a\u00e9\u3042\U0001F600xyz', "
                          "X'010203'), (2, 'a\u00e9xyz', 'a\u00e9xyz', NULL), "
                          "(3, 'a\u3042\u3044\u3046', 'a\u3042\u3044\u3046', NULL)");
  }();
  constexpr SQLULEN largest = SQLULEN(INT64_MAX);
  const struct {
    const AppCodePage* page;  // null: UTF-8
    int id;
    SQLSMALLINT cType;
    SQLULEN limit;
    std::string expected;  // the bytes handed out, without a terminator
  } cases[] = {
      {nullptr, 1, SQL_C_CHAR, 5, "a\xC3\xA9"},
      {nullptr, 1, SQL_C_CHAR, 6, "a\xC3\xA9\xE3\x81\x82"},
      {nullptr, 1, SQL_C_CHAR, 9, "a\xC3\xA9\xE3\x81\x82"},
      {nullptr, 1, SQL_C_CHAR, largest, "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80xyz"},
      {nullptr, 1, SQL_C_WCHAR, 8, "a\0\xE9\0\x42\x30"s},
      {nullptr, 1, SQL_C_WCHAR, 10, "a\0\xE9\0\x42\x30\x3D\xD8\x00\xDE"s},
      {&latin1, 2, SQL_C_CHAR, 2, "a\xE9"},
      {&shiftJis, 3, SQL_C_CHAR, 4, "a\x82\xA0"},
      {&shiftJis, 3, SQL_C_CHAR, 5, "a\x82\xA0\x82\xA2"},
  };
  for (const auto& c : cases) {
    for (const char* column : {"v", "cl"}) {
      for (const char* keywords : {"", ";StreamGetData=1;"}) {
        SCOPED_TRACE(testing::Message() << (c.page ? c.page->name : "UTF-8") << " " << column
                                        << " as " << c.cType << " under " << c.limit << keywords);
        std::optional<AsApplicationOf> application;
        std::optional<CodePageVariable> utf8;
        if (c.page) {
          application.emplace(*c.page);
          if (!application->active()) continue;
        } else {
          utf8.emplace("1208");
        }
        Env env;
        DerbyConnection dbc(env, keywords);
        Stmt stmt(dbc);
        ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_MAX_LENGTH, SQLPOINTER(c.limit), 0), SQL_SUCCESS);
        const std::string query = "SELECT " + std::string(column) + " FROM " + table +
                                  " WHERE id = " + std::to_string(c.id);
        const size_t unit = c.cType == SQL_C_WCHAR ? 2 : 1;
        const auto text = [&](const std::vector<char>& buffer, SQLLEN length) {
          size_t size = 0;
          while (size + unit <= buffer.size() &&
                 std::string_view(buffer.data() + size, unit).find_first_not_of('\0') !=
                     std::string_view::npos)
            size += unit;
          EXPECT_TRUE(length == SQL_NO_TOTAL || length >= SQLLEN(size)) << length;
          return std::string(buffer.data(), size);
        };
        // Bound, with room for all of it.
        std::vector<char> buffer(100, '\0');
        SQLLEN length = 0;
        ASSERT_EQ(runAfterClose(stmt, query), SQL_SUCCESS) << stmt.message();
        SQLBindCol(stmt, 1, c.cType, buffer.data(), SQLLEN(buffer.size()), &length);
        EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
        EXPECT_EQ(text(buffer, length), c.expected) << "bound";
        EXPECT_EQ(length, SQLLEN(c.expected.size())) << "bound";
        SQLFreeStmt(stmt, SQL_UNBIND);
        // In one call, and in pieces of one or two units.
        for (const SQLLEN size : {SQLLEN(100), SQLLEN(2 * unit + unit), SQLLEN(unit + unit)}) {
          ASSERT_EQ(runAfterClose(stmt, query), SQL_SUCCESS) << stmt.message();
          ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
          std::string joined;
          SQLRETURN rc = SQL_SUCCESS_WITH_INFO;
          for (int calls = 0; rc == SQL_SUCCESS_WITH_INFO && calls < 20; ++calls) {
            std::vector<char> piece(size_t(size), '\0');
            rc = SQLGetData(stmt, 1, c.cType, piece.data(), size, &length);
            if (SQL_SUCCEEDED(rc)) joined += text(piece, length);
          }
          EXPECT_EQ(rc, SQL_SUCCESS) << "in pieces of " << size << ": " << stmt.message();
          EXPECT_EQ(joined, c.expected) << "in pieces of " << size;
          EXPECT_EQ(SQLGetData(stmt, 1, c.cType, buffer.data(), 100, &length), SQL_NO_DATA);
        }
      }
    }
  }
  // Binary data as text ends at a whole byte, bound and by SQLGetData.
  const CodePageVariable utf8{"1208"};
  Env env;
  DerbyConnection dbc(env);
  for (const auto& [cType, limit, expected] :
       {std::tuple(SQL_C_CHAR, 5, "0102"s), std::tuple(SQL_C_WCHAR, 10,
                                                       "0\0"
                                                       "1\0"
                                                       "0\0"
                                                       "2\0"s)}) {
    SCOPED_TRACE(cType);
    Stmt stmt(dbc);
    SQLSetStmtAttr(stmt, SQL_ATTR_MAX_LENGTH, SQLPOINTER(SQLULEN(limit)), 0);
    char bound[40] = {}, got[40] = {};
    SQLLEN boundLength = 0, gotLength = 0;
    const std::string query = "SELECT vb, vb FROM " + table + " WHERE id = 1";
    ASSERT_EQ(SQLExecDirect(stmt, sqlText(query), SQL_NTS), SQL_SUCCESS);
    SQLBindCol(stmt, 1, cType, bound, sizeof bound, &boundLength);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLGetData(stmt, 2, cType, got, sizeof got, &gotLength), SQL_SUCCESS);
    EXPECT_EQ(std::string(bound, size_t(boundLength)), expected);
    EXPECT_EQ(std::string(got, size_t(gotLength)), expected);
  }
}

}  // namespace
}  // namespace zn8::test
