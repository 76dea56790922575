// Values given at execution and LOB parameters, on the real server, through the exports.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/app_code_page.h"
#include "support/derby_connection.h"
#include "support/memory.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using Connection = DerbyConnection;

SQLRETURN exec(SQLHSTMT on, const std::string& sql) {
  return SQLExecDirect(on, sqlText(sql), SQL_NTS);
}

// Text with characters of one, two and three bytes in UTF-8, so that pieces cut them anywhere.
std::string textOf(size_t bytes) {
  static const std::string pattern = "ab\xC3\xA9z\xE2\x82\xAC";  // a b é z €
  std::string text;
  while (text.size() < bytes) text += pattern;
  text.resize(bytes);
  // A cut character at the end would not be a text; blanks stand in for it.
  size_t start = text.size();
  while (start > 0 && (uint8_t(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start > 0 && uint8_t(text[start - 1]) >= 0xC0) {
    const size_t lead = start - 1;
    const size_t width = uint8_t(text[lead]) >= 0xE0 ? 3 : 2;
    if (text.size() - lead < width) text.replace(lead, std::string::npos, text.size() - lead, ' ');
  }
  return text;
}

int64_t charactersOf(const std::string& text) {
  return std::ranges::count_if(text, [](char c) { return (uint8_t(c) & 0xC0) != 0x80; });
}

std::string bytesOf(size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = char((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class DataAtExecution : public ::testing::Test {
 protected:
  void SetUp() override {
    table = ownName("D");
    ASSERT_EQ(exec(stmt, "CREATE TABLE " + table +
                             " (id INTEGER, b BLOB(300M), c CLOB(300M), v VARCHAR(200),"
                             " n INTEGER, d DECIMAL(12,3), t TIMESTAMP)"),
              SQL_SUCCESS)
        << stmt.message();
  }

  // Reads a LOB value back whole, into a buffer that holds it.
  std::string readBack(int id, const char* column, size_t length) {
    Stmt query(dbc);
    EXPECT_EQ(exec(query, "SELECT " + std::string(column) + " FROM " + table +
                              " WHERE id = " + std::to_string(id)),
              SQL_SUCCESS)
        << query.message();
    EXPECT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
    std::vector<char> buffer(length + 1);
    SQLLEN got = 0;
    const bool binary = std::string(column) == "b";
    EXPECT_EQ(SQLGetData(query, 1, binary ? SQL_C_BINARY : SQL_C_CHAR, buffer.data(),
                         SQLLEN(buffer.size()), &got),
              SQL_SUCCESS)
        << query.message();
    return got > 0 ? std::string(buffer.data(), size_t(got)) : std::string();
  }

  int64_t lengthOf(int id, const char* column) {
    Stmt query(dbc);
    EXPECT_EQ(exec(query, "SELECT LENGTH(" + std::string(column) + ") FROM " + table +
                              " WHERE id = " + std::to_string(id)),
              SQL_SUCCESS)
        << query.message();
    EXPECT_EQ(SQLFetch(query), SQL_SUCCESS);
    SQLBIGINT length = -1;
    SQLLEN indicator = 0;
    EXPECT_EQ(SQLGetData(query, 1, SQL_C_SBIGINT, &length, 0, &indicator), SQL_SUCCESS);
    return indicator == SQL_NULL_DATA ? -1 : length;
  }

  int rowsWithId(int id) {
    Stmt count(dbc);
    EXPECT_EQ(exec(count, "SELECT COUNT(*) FROM " + table + " WHERE id = " + std::to_string(id)),
              SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(count), SQL_SUCCESS);
    SQLINTEGER rows = -1;
    SQLGetData(count, 1, SQL_C_SLONG, &rows, 0, nullptr);
    return rows;
  }

  // The values' text beyond ASCII is UTF-8, as the application's page.
  const CodePageVariable utf8{"1208"};
  Env env;
  Connection dbc{env};
  Stmt stmt{dbc};
  std::string table;
};

// Gives every value offered by SQLParamData from `values` (by parameter token), in pieces.
SQLRETURN putAll(SQLHSTMT on, SQLRETURN rc, const std::vector<std::string>& values, size_t piece) {
  while (rc == SQL_NEED_DATA) {
    SQLPOINTER token = nullptr;
    rc = SQLParamData(on, &token);
    if (rc != SQL_NEED_DATA) break;
    const std::string& value = values.at(size_t(reinterpret_cast<intptr_t>(token)));
    if (value.empty()) {
      EXPECT_EQ(SQLPutData(on, const_cast<char*>(""), 0), SQL_SUCCESS);
      continue;
    }
    for (size_t at = 0; at < value.size(); at += piece) {
      const size_t size = std::min(piece, value.size() - at);
      EXPECT_EQ(SQLPutData(on, const_cast<char*>(value.data() + at), SQLLEN(size)), SQL_SUCCESS);
    }
  }
  return rc;
}

TEST_F(DataAtExecution, LobValuesGoInWholeAndInPiecesOfAnySize) {
  struct Way {
    size_t bytes;
    size_t piece;  // 0: from a bound buffer
  };
  std::vector<Way> ways;
  for (size_t bytes : {0, 1, 32767, 32768, 1000000}) {
    ways.push_back({bytes, 0});
    for (size_t piece : {size_t{1}, size_t{3}, bytes + 1}) {
      if (piece == 1 && bytes > 32768) continue;  // a million calls prove no more than 32,768
      ways.push_back({bytes, piece});
    }
  }
  int id = 0;
  for (const Way& way : ways) {
    ++id;
    const std::string blob = bytesOf(way.bytes), clob = textOf(way.bytes);
    Stmt insert(dbc);
    SQLINTEGER key = id;
    SQLLEN blobLength = SQLLEN(blob.size()), clobLength = SQLLEN(clob.size());
    if (way.piece > 0) blobLength = clobLength = SQL_LEN_DATA_AT_EXEC(0);
    ASSERT_EQ(SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0,
                               nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(
        SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 300000000, 0,
                         way.piece > 0 ? SQLPOINTER(0) : SQLPOINTER(blob.data()), 0, &blobLength),
        SQL_SUCCESS);
    ASSERT_EQ(
        SQLBindParameter(insert, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 300000000, 0,
                         way.piece > 0 ? SQLPOINTER(1) : SQLPOINTER(clob.data()), 0, &clobLength),
        SQL_SUCCESS);
    const SQLRETURN rc = exec(insert, "INSERT INTO " + table + " (id, b, c) VALUES (?, ?, ?)");
    ASSERT_EQ(putAll(insert, rc, {blob, clob}, way.piece), SQL_SUCCESS)
        << way.bytes << " bytes in pieces of " << way.piece << ": " << insert.message();
    EXPECT_EQ(lengthOf(id, "b"), int64_t(way.bytes)) << way.bytes << "/" << way.piece;
    EXPECT_EQ(lengthOf(id, "c"), charactersOf(clob)) << way.bytes << "/" << way.piece;
    EXPECT_TRUE(readBack(id, "b", blob.size()) == blob) << way.bytes << "/" << way.piece;
    EXPECT_TRUE(readBack(id, "c", clob.size()) == clob) << way.bytes << "/" << way.piece;
  }
}

// Pieces of UTF-16 text and of hexadecimal digits, cut inside a unit or a digit pair, give the
// value that one piece would.
TEST_F(DataAtExecution, PiecesThatCutACharacterOrADigitPairAreJoined) {
  const std::u16string wide = u"z\u00e9\u20ac\U0001F600 and more text \u00e9";
  const std::string utf8 = "z\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 and more text \xC3\xA9";
  const std::string hex = "4142430a00FFfe";
  const std::string bytes("ABC\n\0\xFF\xFE", 7);
  const std::string wideBytes(reinterpret_cast<const char*>(wide.data()), 2 * wide.size());
  // Pieces of 0: the same values from bound buffers, the text terminated.
  for (const size_t piece : {size_t{0}, size_t{1}, size_t{3}, size_t{5}, size_t{1000}}) {
    Stmt insert(dbc);
    SQLINTEGER key = SQLINTEGER(piece);
    SQLLEN hexLength = piece > 0 ? SQL_DATA_AT_EXEC : SQLLEN(hex.size());
    SQLLEN wideLength = piece > 0 ? SQL_DATA_AT_EXEC : SQL_NTS;
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
    SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_BLOB, 1000, 0,
                     piece > 0 ? SQLPOINTER(0) : SQLPOINTER(hex.data()), 0, &hexLength);
    SQLBindParameter(insert, 3, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_CLOB, 1000, 0,
                     piece > 0 ? SQLPOINTER(1) : SQLPOINTER(wide.c_str()), 0, &wideLength);
    const SQLRETURN rc = exec(insert, "INSERT INTO " + table + " (id, b, c) VALUES (?, ?, ?)");
    ASSERT_EQ(putAll(insert, rc, {hex, wideBytes}, piece), SQL_SUCCESS)
        << "pieces of " << piece << ": " << insert.message();
    EXPECT_EQ(readBack(int(piece), "b", bytes.size()), bytes) << piece;
    EXPECT_EQ(readBack(int(piece), "c", utf8.size()), utf8) << piece;
  }
}

// A UTF-16 surrogate without its partner is no character: the value is refused (22021), bound or
// in pieces, not stored with a replacement.
TEST_F(DataAtExecution, ALoneSurrogateIsRefused) {
  const char16_t lone[] = {u'a', char16_t(0xDC00), u'b', 0};
  SQLINTEGER key = 700;
  for (const bool pieces : {false, true}) {
    Stmt insert(dbc);
    ++key;
    SQLLEN length = pieces ? SQL_DATA_AT_EXEC : SQL_NTS;
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
    ASSERT_EQ(SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_CLOB, 100, 0,
                               pieces ? SQLPOINTER(0) : SQLPOINTER(lone), 0, &length),
              SQL_SUCCESS);
    SQLRETURN rc = exec(insert, "INSERT INTO " + table + " (id, c) VALUES (?, ?)");
    if (pieces) {
      SQLPOINTER token = nullptr;
      ASSERT_EQ(SQLParamData(insert, &token), SQL_NEED_DATA);
      rc = SQLPutData(insert, const_cast<char16_t*>(lone), 6);
    }
    EXPECT_EQ(rc, SQL_ERROR) << insert.message();
    EXPECT_EQ(insert.sqlstate(), "22021") << insert.message();
    EXPECT_EQ(rowsWithId(key), 0);
  }
}

// A value that ends inside a character, or with half a digit pair, is refused whole, and the
// statement can run again.
TEST_F(DataAtExecution, AValueThatEndsInsideAUnitIsRefused) {
  struct Case {
    SQLSMALLINT cType, sqlType;
    std::string value;
    const char* sqlstate;
  };
  const Case cases[] = {
      {SQL_C_WCHAR, SQL_CLOB, std::string("a\0b", 3), "22001"},  // half a UTF-16 unit
      {SQL_C_CHAR, SQL_CLOB, "ab\xC3", "22001"},                 // half of a UTF-8 é
      {SQL_C_CHAR, SQL_CLOB, "\xE2\x82", "22001"},               // two thirds of a €
      {SQL_C_CHAR, SQL_BLOB, "414", "22018"},                    // half a digit pair
  };
  Dbc streaming(env);
  ASSERT_EQ(driverConnect(streaming, Derby::shared().connectionString() + "StreamPutData=1;"),
            SQL_SUCCESS);
  SQLINTEGER key = 600;
  for (const bool streamed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(streamed ? "streamed, " : "") + c.sqlstate + " " +
                   std::to_string(c.value.size()) + " bytes");
      Stmt insert(streamed ? streaming : dbc);
      ++key;
      SQLLEN atExecution = SQL_DATA_AT_EXEC;
      SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0,
                       nullptr);
      ASSERT_EQ(SQLBindParameter(insert, 2, SQL_PARAM_INPUT, c.cType, c.sqlType, 100, 0,
                                 SQLPOINTER(0), 0, &atExecution),
                SQL_SUCCESS);
      const std::string column = c.sqlType == SQL_CLOB ? "c" : "b";
      ASSERT_EQ(exec(insert, "INSERT INTO " + table + " (id, " + column + ") VALUES (?, ?)"),
                SQL_NEED_DATA);
      SQLPOINTER token = nullptr;
      ASSERT_EQ(SQLParamData(insert, &token), SQL_NEED_DATA);
      // The value's first byte alone, then the rest, so that the cut is in the last piece.
      ASSERT_EQ(SQLPutData(insert, const_cast<char*>(c.value.data()), 1), SQL_SUCCESS);
      ASSERT_EQ(
          SQLPutData(insert, const_cast<char*>(c.value.data() + 1), SQLLEN(c.value.size() - 1)),
          SQL_SUCCESS);
      EXPECT_EQ(SQLParamData(insert, &token), SQL_ERROR);
      EXPECT_EQ(insert.sqlstate(), c.sqlstate) << insert.message();
      EXPECT_EQ(SQLPutData(insert, const_cast<char*>("x"), 1), SQL_ERROR);
      EXPECT_EQ(insert.sqlstate(), "HY010");
      EXPECT_EQ(rowsWithId(key), 0);
    }
  }
}

// A long value in hexadecimal text with a digit that is none fails its statement, not the
// connection: the request that would have carried it is not sent.
TEST_F(DataAtExecution, ALongHexValueWithABadDigitFailsOnlyItsStatement) {
  std::string hex(600'000, 'A');
  hex[hex.size() - 3] = 'G';
  SQLLEN length = SQLLEN(hex.size());
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_BLOB, hex.size(), 0,
                             hex.data(), length, &length),
            SQL_SUCCESS);
  const std::string insert = "INSERT INTO " + table + " (id, b) VALUES (7, ?)";
  EXPECT_EQ(exec(stmt, insert), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "22018");
  hex[hex.size() - 3] = 'b';
  EXPECT_EQ(exec(stmt, insert), SQL_SUCCESS) << stmt.message();
  const std::string back = readBack(7, "b", hex.size() / 2);
  EXPECT_EQ(back.size(), hex.size() / 2);
  EXPECT_EQ(uint8_t(back[back.size() - 2]), 0xAB);
}

// Under autocommit a failure ends the unit of work from inside the execution that the last value
// resumed: that end is no call out of sequence, and the failure is the only diagnostic.
TEST_F(DataAtExecution, AFailureOfTheResumedExecutionIsItsOnlyDiagnostic) {
  // A long character type holds 32,700 bytes, and a VARCHAR column 200.
  const std::string bytes = bytesOf(40'000), text(40'000, 'x');
  SQLLEN atExecution = SQL_LEN_DATA_AT_EXEC(SQLLEN(bytes.size()));
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, text.size(), 0,
                             SQLPOINTER(0), 0, &atExecution),
            SQL_SUCCESS);
  EXPECT_EQ(
      putAll(stmt, exec(stmt, "INSERT INTO " + table + " (id, v) VALUES (8, ?)"), {text}, 16'384),
      SQL_ERROR);
  const std::vector<Diagnostic> failure = stmt.diagnostics();
  ASSERT_EQ(failure.size(), 1u) << (failure.empty() ? "" : failure.back().message);
  EXPECT_EQ(failure.front().sqlstate, "22001");

  const std::string insert = "INSERT INTO " + table + " (id, b) VALUES (8, ?)";

  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, bytes.size(), 0,
                             SQLPOINTER(0), 0, &atExecution),
            SQL_SUCCESS);
  EXPECT_EQ(putAll(stmt, exec(stmt, insert), {bytes}, 16'384), SQL_SUCCESS) << stmt.message();
  EXPECT_TRUE(readBack(8, "b", bytes.size()) == bytes);
}

// The order of the calls, and what a piece may be, as ODBC has them.
TEST_F(DataAtExecution, CallsOutOfOrderAndBadPiecesAreRefused) {
  SQLINTEGER number = 0;
  SQLLEN atExecution = SQL_DATA_AT_EXEC;
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &number, 0,
                             &atExecution),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 200, 0,
                             SQLPOINTER(0), 0, &atExecution),
            SQL_SUCCESS);
  SQLPOINTER token = nullptr;
  EXPECT_EQ(SQLParamData(stmt, &token), SQL_ERROR);  // no sequence open
  EXPECT_EQ(stmt.sqlstate(), "HY010");
  ASSERT_EQ(SQLPrepare(stmt, sqlText("INSERT INTO " + table + " (n, v) VALUES (?, ?)"), SQL_NTS),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
  EXPECT_EQ(SQLPutData(stmt, &number, 0), SQL_ERROR);  // nothing offered yet
  EXPECT_EQ(stmt.sqlstate(), "HY010");
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY010");
  ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
  EXPECT_EQ(token, &number);
  number = 42;
  EXPECT_EQ(SQLPutData(stmt, &number, 0), SQL_SUCCESS);  // the length of a fixed type is its own
  ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
  EXPECT_EQ(SQLPutData(stmt, nullptr, SQL_NULL_DATA), SQL_SUCCESS);
  EXPECT_EQ(SQLParamData(stmt, &token), SQL_SUCCESS) << stmt.message();

  Stmt query(dbc);
  ASSERT_EQ(exec(query, "SELECT n, v FROM " + table), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(query), SQL_SUCCESS);
  SQLINTEGER got = 0;
  SQLLEN indicator = 0;
  EXPECT_EQ(SQLGetData(query, 1, SQL_C_SLONG, &got, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(got, 42);
  char text[8];
  EXPECT_EQ(SQLGetData(query, 2, SQL_C_CHAR, text, sizeof text, &indicator), SQL_SUCCESS);
  EXPECT_EQ(indicator, SQL_NULL_DATA);
}

// A piece that SQLPutData refuses ends the sequence: nothing of the execution is stored, and the
// next SQLParamData or SQLPutData says why it is out of sequence. Under streaming the request that
// has begun rolls back to its savepoint, and the connection goes on.
TEST_F(DataAtExecution, ARefusedPieceEndsTheSequenceAndStoresNothing) {
  const SQLINTEGER number = 42;
  struct Case {
    SQLSMALLINT cType, sqlType;
    const char* column;
    const void* first;  // a piece that is taken; null: NULL
    SQLLEN firstLength;
    const void* refused;
    SQLLEN refusedLength;
    const char* sqlstate;
  };
  const Case cases[] = {
      // C type     SQL type     column  first piece         the piece refused
      {SQL_C_CHAR, SQL_BLOB, "b", "414241", 6, "zz", 2, "22018"},
      {SQL_C_CHAR, SQL_VARCHAR, "v", "abc", 3, "ab", -5, "HY090"},
      {SQL_C_CHAR, SQL_CLOB, "c", "abc", 3, nullptr, SQL_NTS, "HY009"},
      {SQL_C_CHAR, SQL_VARCHAR, "v", nullptr, SQL_NULL_DATA, "ab", 2, "HY020"},
      {SQL_C_BINARY, SQL_BLOB, "b", nullptr, SQL_NULL_DATA, "ab", 2, "HY020"},
      {SQL_C_BINARY, SQL_BLOB, "b", "ab", 2, nullptr, SQL_NULL_DATA, "HY020"},
      {SQL_C_SLONG, SQL_INTEGER, "n", &number, 0, &number, 0, "HY019"},
  };
  Dbc streaming(env);
  ASSERT_EQ(driverConnect(streaming, Derby::shared().connectionString() + "StreamPutData=1;"),
            SQL_SUCCESS);
  int id = 500;
  for (const bool streamed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(streamed ? "streamed, " : "") + c.column + ", " + c.sqlstate);
      Stmt insert(streamed ? streaming : dbc);
      SQLINTEGER key = ++id;
      SQLLEN atExecution = SQL_DATA_AT_EXEC;
      SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0,
                       nullptr);
      SQLBindParameter(insert, 2, SQL_PARAM_INPUT, c.cType, c.sqlType, 100, 0, SQLPOINTER(0), 0,
                       &atExecution);
      const std::string sql = "INSERT INTO " + table + " (id, " + c.column + ") VALUES (?, ?)";
      ASSERT_EQ(exec(insert, sql), SQL_NEED_DATA) << insert.message();
      SQLPOINTER token = nullptr;
      ASSERT_EQ(SQLParamData(insert, &token), SQL_NEED_DATA) << insert.message();
      ASSERT_EQ(SQLPutData(insert, const_cast<void*>(c.first), c.firstLength), SQL_SUCCESS)
          << insert.message();
      EXPECT_EQ(SQLPutData(insert, const_cast<void*>(c.refused), c.refusedLength), SQL_ERROR);
      EXPECT_EQ(insert.sqlstate(), c.sqlstate) << insert.message();
      for (const bool paramData : {true, false}) {
        EXPECT_EQ(paramData ? SQLParamData(insert, &token)
                            : SQLPutData(insert, const_cast<char*>("x"), 1),
                  SQL_ERROR);
        EXPECT_EQ(insert.sqlstate(), "HY010");
        EXPECT_THAT(insert.message(), testing::HasSubstr("SQLPutData failed"));
      }
      EXPECT_EQ(rowsWithId(id), 0);
      // The statement runs again, with a value that is taken.
      ASSERT_EQ(exec(insert, sql), SQL_NEED_DATA) << insert.message();
      ASSERT_EQ(SQLParamData(insert, &token), SQL_NEED_DATA) << insert.message();
      ASSERT_EQ(SQLPutData(insert, const_cast<void*>(c.first), c.firstLength), SQL_SUCCESS);
      EXPECT_EQ(SQLParamData(insert, &token), SQL_SUCCESS) << insert.message();
    }
  }
}

// Ordinary types given at execution over an array of parameter sets: the values are offered
// row by row and go in with the one execute, which SQLParamData returns.
TEST_F(DataAtExecution, OrdinaryTypesOverAnArrayOfSets) {
  constexpr SQLULEN rows = 3;
  SQLINTEGER ids[rows] = {1, 2, 3};
  SQLLEN atExecution[rows] = {SQL_LEN_DATA_AT_EXEC(10), SQL_LEN_DATA_AT_EXEC(10),
                              SQL_LEN_DATA_AT_EXEC(10)};
  SQLUSMALLINT status[rows] = {};
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(rows), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
  ASSERT_EQ(
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr),
      SQL_SUCCESS);
  // The tokens name the column; the values depend on the row.
  const SQLSMALLINT cTypes[] = {SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR};
  const SQLSMALLINT sqlTypes[] = {SQL_VARCHAR, SQL_INTEGER, SQL_DECIMAL, SQL_TYPE_TIMESTAMP};
  for (SQLUSMALLINT column = 0; column < 4; ++column) {
    ASSERT_EQ(SQLBindParameter(stmt, column + 2, SQL_PARAM_INPUT, cTypes[column], sqlTypes[column],
                               26, 3, SQLPOINTER(intptr_t(column)), 0, atExecution),
              SQL_SUCCESS);
  }
  const auto valueOf = [](intptr_t column, int row) -> std::string {
    switch (column) {
      case 0: return "text of row " + std::to_string(row);
      case 1: return std::to_string(row * 1000 + 7);
      case 2: return std::to_string(row) + "23.456";
      default: return "2024-02-2" + std::to_string(row) + " 13:05:59.000123";
    }
  };
  SQLRETURN rc = exec(stmt, "INSERT INTO " + table + " (id, v, n, d, t) VALUES (?, ?, ?, ?, ?)");
  std::vector<std::pair<intptr_t, int>> offered;
  int row = 0;
  while (rc == SQL_NEED_DATA) {
    SQLPOINTER token = nullptr;
    rc = SQLParamData(stmt, &token);
    if (rc != SQL_NEED_DATA) break;
    const auto column = reinterpret_cast<intptr_t>(token);
    if (column == 0 && !offered.empty()) ++row;
    offered.emplace_back(column, row);
    const std::string value = valueOf(column, row + 1);
    // In two pieces, the first of them empty.
    ASSERT_EQ(SQLPutData(stmt, const_cast<char*>(value.data()), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLPutData(stmt, const_cast<char*>(value.data()), SQL_NTS), SQL_SUCCESS);
  }
  ASSERT_EQ(rc, SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(offered.size(), 12u);
  EXPECT_EQ(offered.back(), std::pair(intptr_t{3}, 2));

  Stmt query(dbc);
  ASSERT_EQ(exec(query, "SELECT v, n, d, t FROM " + table + " ORDER BY id"), SQL_SUCCESS);
  for (int r = 1; r <= 3; ++r) {
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS);
    char text[64];
    SQLLEN length = 0;
    for (SQLUSMALLINT column = 1; column <= 4; ++column) {
      ASSERT_EQ(SQLGetData(query, column, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
      std::string expected = valueOf(column - 1, r);
      if (column == 3) expected = std::to_string(r) + "23.456";
      if (column == 4) expected = "2024-02-2" + std::to_string(r) + " 13:05:59.000123";
      EXPECT_EQ(std::string(text, size_t(length)), expected) << "row " << r << " column " << column;
    }
  }
}

// SQLParamData returns what the execution that waited returns, each time the statement runs.
TEST_F(DataAtExecution, TheLastParamDataGivesTheResultOfTheExecution) {
  SQLLEN atExecution = SQL_DATA_AT_EXEC;
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_VARCHAR, 100, 0,
                             SQLPOINTER(0), 0, &atExecution),
            SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("UPDATE " + table + " SET n = 1 WHERE v = ?"), SQL_NTS),
            SQL_SUCCESS);
  const char16_t name[] = u"gr\u00fc\u00dfe";
  const auto run = [&] {
    EXPECT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
    SQLPOINTER token = nullptr;
    EXPECT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
    // A terminated wide text is measured in 16-bit units.
    EXPECT_EQ(SQLPutData(stmt, const_cast<char16_t*>(name), SQL_NTS), SQL_SUCCESS);
    return SQLParamData(stmt, &token);
  };
  EXPECT_EQ(run(), SQL_NO_DATA);
  Stmt insert(dbc);
  ASSERT_EQ(exec(insert, "INSERT INTO " + table +
                             " (v) VALUES ('gr\xC3\xBC\xC3\x9F"
                             "e')"),
            SQL_SUCCESS);
  EXPECT_EQ(run(), SQL_SUCCESS) << stmt.message();
  SQLLEN rows = 0;
  EXPECT_EQ(SQLRowCount(stmt, &rows), SQL_SUCCESS);
  EXPECT_EQ(rows, 1);
}

// A LOB value given at execution has its statement prepared, with its markers described, before
// the value is asked for: the statement prepares at once from then on and takes the description,
// and the connection describes the markers of its prepares. A value of another type leaves them.
TEST_F(DataAtExecution, ALobValueAtExecutionPreparesItsStatementAtOnce) {
  struct Case {
    const char* column;
    SQLSMALLINT cType, sqlType;
    bool prepares;
  };
  const Case cases[] = {
      {"b", SQL_C_BINARY, SQL_BLOB, true},
      {"c", SQL_C_CHAR, SQL_CLOB, true},
      {"v", SQL_C_CHAR, SQL_VARCHAR, false},
  };
  int id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    Connection own(env);
    Stmt insert(own);
    const std::string value = std::string(c.column) == "b" ? bytesOf(70000) : textOf(150);
    const SQLULEN size = c.sqlType == SQL_VARCHAR ? 200 : 200000;
    SQLINTEGER key = id += 2;
    SQLLEN atExecution = SQL_LEN_DATA_AT_EXEC(SQLLEN(value.size()));
    ASSERT_EQ(SQLSetStmtAttr(insert, SQL_ATTR_DEFERRED_PREPARE, SQLPOINTER(1), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0,
                               nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(insert, 2, SQL_PARAM_INPUT, c.cType, c.sqlType, size, 0,
                               SQLPOINTER(0), 0, &atExecution),
              SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(insert,
                         sqlText("INSERT INTO " + table + " (id, " + c.column + ") VALUES (?, ?)"),
                         SQL_NTS),
              SQL_SUCCESS)
        << insert.message();
    ASSERT_EQ(putAll(insert, SQLExecute(insert), {value}, 30000), SQL_SUCCESS) << insert.message();
    SQLULEN deferred = 9, autoIpd = 9;
    SQLUINTEGER describeInput = 9;
    ASSERT_EQ(SQLGetStmtAttr(insert, SQL_ATTR_DEFERRED_PREPARE, &deferred, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLGetStmtAttr(insert, SQL_ATTR_ENABLE_AUTO_IPD, &autoIpd, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(
        SQLGetConnectAttr(own, SQL_ATTR_DESCRIBE_INPUT_ON_PREPARE, &describeInput, 0, nullptr),
        SQL_SUCCESS);
    EXPECT_EQ(deferred, c.prepares ? 0u : 1u);
    EXPECT_EQ(autoIpd, c.prepares ? 1u : 0u);
    EXPECT_EQ(describeInput, c.prepares ? 1u : 0u);
    // Run again, the statement takes its value as before.
    ++key;
    ASSERT_EQ(putAll(insert, SQLExecute(insert), {value}, 70000), SQL_SUCCESS) << insert.message();
    // The shared connection reads what this one stored.
    for (const int stored : {key - 1, key}) {
      if (std::string(c.column) == "v") {
        Stmt query(dbc);
        ASSERT_EQ(exec(query, "SELECT v FROM " + table + " WHERE id = " + std::to_string(stored)),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(query), SQL_SUCCESS);
        char text[400] = {};
        SQLLEN length = 0;
        ASSERT_EQ(SQLGetData(query, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
        EXPECT_EQ(std::string(text, size_t(std::max<SQLLEN>(length, 0))), value);
      } else {
        EXPECT_TRUE(readBack(stored, c.column, value.size()) == value) << stored;
      }
    }
  }
}

// In interleaved put mode the application names the parameter before each group of pieces, and
// each value gets its own pieces in their order, a LOB's cut characters included.
TEST_F(DataAtExecution, InterleavedPiecesGoToTheParameterNamed) {
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_INTERLEAVED_PUTDATA, SQLPOINTER(1), 0), SQL_SUCCESS);
  SQLINTEGER key = 7;
  SQLLEN atExecution = SQL_DATA_AT_EXEC;
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100, 0, SQLPOINTER(0), 0,
                   &atExecution);
  SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 1000, 0, SQLPOINTER(0), 0,
                   &atExecution);
  ASSERT_EQ(
      SQLPrepare(stmt, sqlText("INSERT INTO " + table + " (id, v, c) VALUES (?, ?, ?)"), SQL_NTS),
      SQL_SUCCESS);
  const auto name = [&](intptr_t number) {
    SQLPOINTER value = SQLPOINTER(number);
    return SQLParamData(stmt, &value);
  };
  const auto put = [&](const char* piece) {
    EXPECT_EQ(SQLPutData(stmt, const_cast<char*>(piece), SQL_NTS), SQL_SUCCESS);
  };
  // A parameter whose value is bound can't be named.
  ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
  EXPECT_EQ(name(1), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY009");
  ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
  ASSERT_EQ(name(3), SQL_NEED_DATA);
  put("gr\xC3");
  ASSERT_EQ(name(2), SQL_NEED_DATA);
  put("first ");
  ASSERT_EQ(name(3), SQL_NEED_DATA);
  put("\xBC\xC3\x9F"
      "e");
  ASSERT_EQ(name(2), SQL_NEED_DATA);
  put("second");
  ASSERT_EQ(name(0), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(readBack(7, "c", 7),
            "gr\xC3\xBC\xC3\x9F"
            "e");
  Stmt query(dbc);
  ASSERT_EQ(exec(query, "SELECT v FROM " + table + " WHERE id = 7"), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(query), SQL_SUCCESS);
  char text[40];
  SQLLEN length = 0;
  ASSERT_EQ(SQLGetData(query, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
  EXPECT_EQ(std::string(text, size_t(length)), "first second");
}

// With SQL_ATTR_ENABLE_EXTENDED_PARAMDATA the application names each parameter whose pieces come
// next, in its own order, rather than being told a token; over an array, within each set.
TEST_F(DataAtExecution, ExtendedParamDataPutsThePiecesInTheParameterNamed) {
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ENABLE_EXTENDED_PARAMDATA, SQLPOINTER(1), 0),
            SQL_SUCCESS);
  SQLINTEGER keys[2] = {21, 22};
  SQLLEN atExecution[2] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(2), 0), SQL_SUCCESS);
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys, 0, nullptr);
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100, 0, SQLPOINTER(0), 0,
                   atExecution);
  SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 1000, 0, SQLPOINTER(0), 0,
                   atExecution);
  ASSERT_EQ(
      SQLPrepare(stmt, sqlText("INSERT INTO " + table + " (id, v, c) VALUES (?, ?, ?)"), SQL_NTS),
      SQL_SUCCESS);
  const auto name = [&](intptr_t number) {
    SQLPOINTER value = SQLPOINTER(number);
    return SQLParamData(stmt, &value);
  };
  const auto put = [&](const std::string& piece) {
    EXPECT_EQ(SQLPutData(stmt, const_cast<char*>(piece.data()), SQLLEN(piece.size())), SQL_SUCCESS);
  };
  // Nothing named, a bound parameter, or one that does not exist: the sequence ends.
  for (const intptr_t wrong : {intptr_t(0), intptr_t(1), intptr_t(4), intptr_t(-2)}) {
    ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
    EXPECT_EQ(name(wrong), SQL_ERROR) << wrong;
    EXPECT_EQ(stmt.sqlstate(), "HY009");
  }
  ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
  EXPECT_EQ(SQLParamData(stmt, nullptr), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY009");

  ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
  for (const int set : {0, 1}) {
    const std::string n = std::to_string(set);
    ASSERT_EQ(name(3), SQL_NEED_DATA);
    put("clob " + n);
    ASSERT_EQ(name(2), SQL_NEED_DATA);
    put("text ");
    put(n);
  }
  ASSERT_EQ(name(0), SQL_SUCCESS) << stmt.message();
  for (const int set : {0, 1}) {
    EXPECT_EQ(readBack(21 + set, "c", 6), "clob " + std::to_string(set));
    Stmt query(dbc);
    ASSERT_EQ(exec(query, "SELECT v FROM " + table + " WHERE id = " + std::to_string(21 + set)),
              SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS);
    char text[40];
    SQLLEN length = 0;
    ASSERT_EQ(SQLGetData(query, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
    EXPECT_EQ(std::string(text, size_t(length)), "text " + std::to_string(set));
  }
}

// Streamed put data makes the sequence the connection's: until its last value is in, no other
// statement of the connection runs, and a statement freed halfway gives the connection back.
// Over an array, the pieces are checked as in any other mode.
TEST_F(DataAtExecution, StreamedValuesHoldTheConnectionUntilTheLastIsIn) {
  Dbc streaming(env);
  ASSERT_EQ(driverConnect(streaming, Derby::shared().connectionString() + "StreamPutData=1;"),
            SQL_SUCCESS)
      << streaming.message();
  Stmt insert(streaming), other(streaming);
  constexpr SQLULEN rows = 2;
  SQLINTEGER ids[rows] = {31, 32}, numbers[rows] = {};
  SQLLEN atExecution[rows] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
  ASSERT_EQ(SQLSetStmtAttr(insert, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(rows), 0), SQL_SUCCESS);
  SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr);
  SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 100000, 0, SQLPOINTER(0), 0,
                   atExecution);
  SQLBindParameter(insert, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, numbers, 0,
                   atExecution);
  ASSERT_EQ(
      SQLPrepare(insert, sqlText("INSERT INTO " + table + " (id, b, n) VALUES (?, ?, ?)"), SQL_NTS),
      SQL_SUCCESS);
  const std::string blob = bytesOf(70001);
  SQLPOINTER token = nullptr;

  ASSERT_EQ(SQLExecute(insert), SQL_NEED_DATA) << insert.message();
  EXPECT_EQ(exec(other, "VALUES 1"), SQL_ERROR);
  EXPECT_EQ(other.sqlstate(), "HY010");
  // A set's ordinary values come first, as the request takes them ahead of its LOB values.
  for (SQLULEN row = 0; row < rows; ++row) {
    ASSERT_EQ(SQLParamData(insert, &token), SQL_NEED_DATA) << insert.message();
    EXPECT_EQ(token, SQLPOINTER(numbers));
    SQLINTEGER number = SQLINTEGER(row) + 5;
    ASSERT_EQ(SQLPutData(insert, &number, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(insert, &token), SQL_NEED_DATA) << insert.message();
    EXPECT_EQ(token, SQLPOINTER(0));
    for (size_t at = 0; at < blob.size(); at += 4096) {
      const size_t size = std::min<size_t>(4096, blob.size() - at);
      ASSERT_EQ(SQLPutData(insert, const_cast<char*>(blob.data() + at), SQLLEN(size)), SQL_SUCCESS);
    }
  }
  ASSERT_EQ(SQLParamData(insert, &token), SQL_SUCCESS) << insert.message();
  for (const int id : {31, 32}) {
    Stmt query(dbc);
    ASSERT_EQ(exec(query, "SELECT n FROM " + table + " WHERE id = " + std::to_string(id)),
              SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS);
    SQLINTEGER got = 0;
    EXPECT_EQ(SQLGetData(query, 1, SQL_C_SLONG, &got, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(got, id - 26);
    EXPECT_TRUE(readBack(id, "b", blob.size()) == blob) << id;
  }

  // NULL; then a statement is freed with its sequence open.
  ASSERT_EQ(SQLSetStmtAttr(insert, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(1), 0), SQL_SUCCESS);
  ids[0] = 33;
  ASSERT_EQ(SQLExecute(insert), SQL_NEED_DATA);
  ASSERT_EQ(SQLParamData(insert, &token), SQL_NEED_DATA);
  SQLINTEGER number = 9;
  ASSERT_EQ(SQLPutData(insert, &number, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLParamData(insert, &token), SQL_NEED_DATA) << insert.message();
  EXPECT_EQ(SQLPutData(insert, nullptr, SQL_NULL_DATA), SQL_SUCCESS);
  ASSERT_EQ(SQLParamData(insert, &token), SQL_SUCCESS) << insert.message();
  EXPECT_EQ(lengthOf(33, "b"), -1);

  SQLHSTMT freed = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, streaming, &freed), SQL_SUCCESS);
  SQLBindParameter(freed, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100, 0, SQLPOINTER(0), 0,
                   atExecution);
  ASSERT_EQ(exec(freed, "INSERT INTO " + table + " (v) VALUES (?)"), SQL_NEED_DATA);
  ASSERT_EQ(SQLParamData(freed, &token), SQL_NEED_DATA);
  EXPECT_EQ(exec(other, "VALUES 1"), SQL_ERROR);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, freed), SQL_SUCCESS);
  EXPECT_EQ(exec(other, "VALUES 1"), SQL_SUCCESS) << other.message();
}

// A statement refused while another waits for its values keeps its own record alone: the end of
// the unit of work after its failure waits for the other's request, which then stores its row.
TEST_F(DataAtExecution, AStatementRefusedWhileAnotherWaitsHasItsOwnRecordAlone) {
  Stmt waiting(dbc), refused(dbc);
  SQLINTEGER id = 41;
  SQLLEN atExecution = SQL_DATA_AT_EXEC;
  SQLBindParameter(waiting, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
  SQLBindParameter(waiting, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100, 0, SQLPOINTER(0), 0,
                   &atExecution);
  ASSERT_EQ(exec(waiting, "INSERT INTO " + table + " (id, v) VALUES (?, ?)"), SQL_NEED_DATA);
  SQLPOINTER token = nullptr;
  ASSERT_EQ(SQLParamData(waiting, &token), SQL_NEED_DATA) << waiting.message();

  EXPECT_EQ(exec(refused, "SELECT no_such_column FROM " + table), SQL_ERROR);
  const auto records = refused.diagnostics();
  ASSERT_EQ(records.size(), 1u) << records.back().sqlstate << " " << records.back().message;
  EXPECT_EQ(records[0].sqlstate, "42X04") << records[0].message;

  ASSERT_EQ(SQLPutData(waiting, const_cast<char*>("given"), 5), SQL_SUCCESS) << waiting.message();
  ASSERT_EQ(SQLParamData(waiting, &token), SQL_SUCCESS) << waiting.message();
  Connection other(env);
  Stmt query(other);
  ASSERT_EQ(exec(query, "SELECT v FROM " + table + " WHERE id = 41"), SQL_SUCCESS)
      << query.message();
  ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
  char stored[8] = {};
  EXPECT_EQ(SQLGetData(query, 1, SQL_C_CHAR, stored, sizeof stored, nullptr), SQL_SUCCESS);
  EXPECT_STREQ(stored, "given");
}

// Interleaved streaming: the request takes a set's values in their order, while the application
// gives a later parameter's pieces ahead of it, or announces it (a negative number) to be asked
// for when the request reaches it; 0 lets the request go on, to the next set and the execution.
TEST_F(DataAtExecution, InterleavedStreamingTakesLaterValuesAheadOfTheRequest) {
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_INTERLEAVED_STREAM_PUTDATA, SQLPOINTER(1), 0),
            SQL_SUCCESS);
  constexpr SQLULEN rows = 2;
  SQLINTEGER ids[rows] = {41, 42};
  SQLLEN atExecution[rows] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(rows), 0), SQL_SUCCESS);
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr);
  // The tokens are the parameter numbers.
  for (SQLUSMALLINT number = 2; number <= 4; ++number) {
    SQLBindParameter(stmt, number, SQL_PARAM_INPUT, number == 4 ? SQL_C_BINARY : SQL_C_CHAR,
                     number == 2   ? SQL_VARCHAR
                     : number == 3 ? SQL_CLOB
                                   : SQL_BLOB,
                     1000, 0, SQLPOINTER(intptr_t(number)), 0, atExecution);
  }
  ASSERT_EQ(SQLPrepare(stmt, sqlText("INSERT INTO " + table + " (id, v, c, b) VALUES (?, ?, ?, ?)"),
                       SQL_NTS),
            SQL_SUCCESS);
  SQLPOINTER token = nullptr;
  const auto name = [&](intptr_t number) {
    token = SQLPOINTER(number);
    return SQLParamData(stmt, &token);
  };
  const auto put = [&](const std::string& piece) {
    EXPECT_EQ(SQLPutData(stmt, const_cast<char*>(piece.data()), SQLLEN(piece.size())), SQL_SUCCESS)
        << stmt.message();
  };

  // What can't be named; each refusal ends the sequence.
  const struct {
    std::vector<intptr_t> before;
    intptr_t named;
    const char* state;
  } refused[] = {
      {{}, 1, "HY009"},       // bound, not given at execution
      {{}, 5, "HY009"},       // no such parameter
      {{}, -7, "HY009"},      //
      {{-4}, 4, "HY010"},     // announced for later
      {{-2, 3}, 2, "HY010"},  // the request has passed it
      {{-2}, 2, "HY010"},     // the streamed one, after it was announced for later
  };
  for (const auto& c : refused) {
    ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
    for (const intptr_t before : c.before) {
      ASSERT_EQ(name(before), SQL_NEED_DATA) << before << " " << stmt.message();
      if (before > 0) put("x");
    }
    EXPECT_EQ(name(c.named), SQL_ERROR) << c.named;
    EXPECT_EQ(stmt.sqlstate(), c.state) << c.named;
    EXPECT_EQ(SQLPutData(stmt, const_cast<char*>("x"), 1), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY010");
  }

  ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
  // Set 1: the request waits for 2; 4 and 3 go ahead of it, and 2 takes more pieces after them.
  ASSERT_EQ(name(2), SQL_NEED_DATA);
  EXPECT_EQ(token, SQLPOINTER(2));
  put("first ");
  ASSERT_EQ(name(4), SQL_NEED_DATA);
  EXPECT_EQ(SQLPutData(stmt, nullptr, SQL_NULL_DATA), SQL_SUCCESS);  // it waits as a NULL
  ASSERT_EQ(name(3), SQL_NEED_DATA);
  put("clob \xC3");
  put("\xA9 one");
  ASSERT_EQ(name(2), SQL_NEED_DATA);
  put("value");
  // The request goes on to set 2, whose first value it asks for.
  ASSERT_EQ(name(0), SQL_NEED_DATA);
  EXPECT_EQ(token, SQLPOINTER(2));
  // Set 2: 2 is announced once given, which moves the request on to 3; 4 is announced, and 0
  // makes the request ask for it.
  put("second");
  ASSERT_EQ(name(-4), SQL_NEED_DATA);
  ASSERT_EQ(name(-2), SQL_NEED_DATA);
  ASSERT_EQ(name(3), SQL_NEED_DATA);
  put("clob two");
  ASSERT_EQ(name(0), SQL_NEED_DATA);
  EXPECT_EQ(token, SQLPOINTER(4));
  put(bytesOf(5));
  ASSERT_EQ(name(0), SQL_SUCCESS) << stmt.message();
  // The LOB values streamed as they come leave the prepare deferred: it goes with the request,
  // ahead of them, and the statement fills no IPD.
  SQLULEN deferred = 9, autoIpd = 9;
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_DEFERRED_PREPARE, &deferred, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_ENABLE_AUTO_IPD, &autoIpd, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(deferred, 1u);
  EXPECT_EQ(autoIpd, 0u);

  EXPECT_EQ(readBack(41, "c", 20), "clob \xC3\xA9 one");
  EXPECT_EQ(lengthOf(41, "b"), -1);
  EXPECT_EQ(readBack(42, "c", 20), "clob two");
  EXPECT_EQ(readBack(42, "b", 300), bytesOf(5));
  Stmt query(dbc);
  ASSERT_EQ(exec(query, "SELECT v FROM " + table + " ORDER BY id"), SQL_SUCCESS);
  for (const char* expected : {"first value", "second"}) {
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS);
    char text[40];
    SQLLEN length = 0;
    ASSERT_EQ(SQLGetData(query, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
    EXPECT_EQ(std::string(text, size_t(length)), expected);
  }
}

// Over an array, interleaved put names the parameters of one set at a time; 0 ends the set.
TEST_F(DataAtExecution, InterleavedPiecesOverAnArrayGoSetBySet) {
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_INTERLEAVED_PUTDATA, SQLPOINTER(1), 0), SQL_SUCCESS);
  constexpr SQLULEN rows = 3;
  SQLINTEGER ids[rows] = {51, 52, 53};
  SQLLEN atExecution[rows] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(rows), 0), SQL_SUCCESS);
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr);
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100, 0, SQLPOINTER(0), 0,
                   atExecution);
  SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 1000, 0, SQLPOINTER(0), 0,
                   atExecution);
  ASSERT_EQ(exec(stmt, "INSERT INTO " + table + " (id, v, c) VALUES (?, ?, ?)"), SQL_NEED_DATA);
  for (SQLULEN row = 0; row < rows; ++row) {
    const std::string n = std::to_string(row);
    for (const intptr_t number : {3, 2, 3}) {
      SQLPOINTER value = SQLPOINTER(number);
      ASSERT_EQ(SQLParamData(stmt, &value), SQL_NEED_DATA);
      const std::string piece = (number == 2 ? "v" : "c") + n;
      ASSERT_EQ(SQLPutData(stmt, const_cast<char*>(piece.data()), SQLLEN(piece.size())),
                SQL_SUCCESS);
    }
    SQLPOINTER end = SQLPOINTER(0);
    ASSERT_EQ(SQLParamData(stmt, &end), row + 1 < rows ? SQL_NEED_DATA : SQL_SUCCESS)
        << stmt.message();
  }
  for (SQLULEN row = 0; row < rows; ++row) {
    const std::string n = std::to_string(row);
    EXPECT_EQ(readBack(51 + int(row), "c", 10), "c" + n + "c" + n);
  }
}

// A statement freed in the middle of its values takes them with it; the connection goes on.
TEST_F(DataAtExecution, AStatementFreedHalfwayLeavesTheConnectionWorking) {
  const std::string big = bytesOf(100000);
  {
    SQLHSTMT insert = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &insert), SQL_SUCCESS);
    SQLLEN atExecution = SQL_DATA_AT_EXEC;
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 1000000, 0, SQLPOINTER(0),
                     0, &atExecution);
    SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100, 0, SQLPOINTER(1), 0,
                     &atExecution);
    ASSERT_EQ(exec(insert, "INSERT INTO " + table + " (b, v) VALUES (?, ?)"), SQL_NEED_DATA);
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQLParamData(insert, &token), SQL_NEED_DATA);
    ASSERT_EQ(SQLPutData(insert, const_cast<char*>(big.data()), SQLLEN(big.size())), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(insert, &token), SQL_NEED_DATA);
    EXPECT_EQ(SQLFreeStmt(insert, SQL_CLOSE), SQL_ERROR);  // ODBC keeps the sequence
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, insert), SQL_SUCCESS);
  }
  EXPECT_EQ(exec(stmt, "INSERT INTO " + table + " (id) VALUES (5)"), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(lengthOf(5, "b"), -1);
}

// With a small threshold the pieces of a value go to a file, and come back from it whole.
TEST(DataAtExecutionSpill, AValueBeyondTheThresholdGoesThroughAFile) {
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString() + "LOBFileThreshold=100000;"),
            SQL_SUCCESS);
  Stmt stmt(dbc);
  const std::string table = "S" + std::to_string(::getpid());
  ASSERT_EQ(exec(stmt, "CREATE TABLE " + table + " (c CLOB(10M))"), SQL_SUCCESS);
  const std::string text = textOf(1000003);
  SQLLEN atExecution = SQL_DATA_AT_EXEC;
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 10000000, 0, SQLPOINTER(0), 0,
                   &atExecution);
  const SQLRETURN rc = exec(stmt, "INSERT INTO " + table + " VALUES (?)");
  ASSERT_EQ(putAll(stmt, rc, {text}, 77777), SQL_SUCCESS) << stmt.message();
  Stmt query(dbc);
  ASSERT_EQ(exec(query, "SELECT c FROM " + table), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(query), SQL_SUCCESS);
  std::vector<char> buffer(text.size() + 1);
  SQLLEN got = 0;
  ASSERT_EQ(SQLGetData(query, 1, SQL_C_CHAR, buffer.data(), SQLLEN(buffer.size()), &got),
            SQL_SUCCESS);
  EXPECT_TRUE(std::string(buffer.data(), size_t(got)) == text);
}

// A value far beyond memory's share, in pieces of a mebibyte, read back whole.
TEST_F(DataAtExecution, TwoHundredMegabytesInPiecesOfAMebibyte) {
  constexpr size_t size = 200 * 1000 * 1000, piece = 1024 * 1024;
  const std::string blob = bytesOf(size);
  SQLLEN atExecution = SQL_DATA_AT_EXEC;
  SQLINTEGER key = 200;
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, size, 0, SQLPOINTER(0), 0,
                   &atExecution);
  const SQLRETURN rc = exec(stmt, "INSERT INTO " + table + " (id, b) VALUES (?, ?)");
  ASSERT_EQ(putAll(stmt, rc, {blob}, piece), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(lengthOf(200, "b"), int64_t(size));
  EXPECT_TRUE(readBack(200, "b", size) == blob);
}

// Streamed put data sends the LOB values as their pieces come. The connection's spill folder is a
// file and its threshold tiny, so a value that waited on the client would fail to spill.
class StreamedLobs : public DataAtExecution {
 protected:
  void SetUp() override {
    DataAtExecution::SetUp();
    notAFolder = testing::TempDir() + "notafolder" + std::to_string(::getpid());
    std::ofstream(notAFolder) << "x";
    ASSERT_EQ(driverConnect(streaming, Derby::shared().connectionString() +
                                           "StreamPutData=1;LOBFileThreshold=4096;TempDir=" +
                                           notAFolder + ";"),
              SQL_SUCCESS)
        << streaming.message();
  }
  void TearDown() override { std::filesystem::remove(notAFolder); }

  // id, a CLOB, a BLOB and a VARCHAR, the last three given at execution: the VARCHAR is asked for
  // first, as the row that goes ahead of the LOB values holds it. (On Derby a text value after
  // the first LOB value waits on the client, so the CLOB comes first to go out as it comes.)
  SQLRETURN insert(Stmt& on, SQLINTEGER& key, SQLSMALLINT textType, SQLLEN& atExecution) {
    SQLBindParameter(on, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
    SQLBindParameter(on, 2, SQL_PARAM_INPUT, textType, SQL_CLOB, 300000000, 0, SQLPOINTER(1), 0,
                     &atExecution);
    SQLBindParameter(on, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 300000000, 0, SQLPOINTER(0), 0,
                     &atExecution);
    SQLBindParameter(on, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100, 0, SQLPOINTER(2), 0,
                     &atExecution);
    return exec(on, "INSERT INTO " + table + " (id, c, b, v) VALUES (?, ?, ?, ?)");
  }

  std::string notAFolder;
  Dbc streaming{env};
};

TEST_F(StreamedLobs, GoOutAsTheyComeInPiecesOfAnySize) {
  struct Way {
    size_t bytes;
    size_t piece;
    SQLSMALLINT textType;
  };
  const Way ways[] = {
      // value     piece   text given as
      {0, 1, SQL_C_CHAR},         {1, 1, SQL_C_CHAR},
      {32767, 3, SQL_C_CHAR},   // cuts characters of UTF-8
      {32767, 3, SQL_C_WCHAR},  // and UTF-16 units
      {32768, 32769, SQL_C_CHAR}, {1000000, 65537, SQL_C_WCHAR},
  };
  int id = 100;
  for (const Way& way : ways) {
    SCOPED_TRACE(std::to_string(way.bytes) + " in pieces of " + std::to_string(way.piece));
    const std::string blob = bytesOf(way.bytes), text = textOf(way.bytes);
    std::string clob = text, stored = text;
    if (way.textType == SQL_C_WCHAR) {
      clob.clear();
      stored.clear();
      for (const char c : text) {  // UTF-16LE, each byte of a multi-byte character an é
        const bool wide = (uint8_t(c) & 0x80) != 0;
        clob += wide ? "\xE9" : std::string(1, c);
        clob += '\0';
        stored += wide ? "\xC3\xA9" : std::string(1, c);
      }
    }
    Stmt on(streaming);
    SQLINTEGER key = ++id;
    SQLLEN atExecution = SQL_DATA_AT_EXEC;
    const SQLRETURN rc = insert(on, key, way.textType, atExecution);
    ASSERT_EQ(putAll(on, rc, {blob, clob, "after " + std::to_string(id)}, way.piece), SQL_SUCCESS)
        << on.message();
    EXPECT_TRUE(readBack(id, "b", blob.size()) == blob);
    EXPECT_TRUE(readBack(id, "c", stored.size()) == stored);
    EXPECT_EQ(readBack(id, "v", 20), "after " + std::to_string(id));
  }
  // NULL, and an empty value, go in their objects too.
  Stmt on(streaming);
  SQLINTEGER key = 99;
  SQLLEN atExecution = SQL_DATA_AT_EXEC;
  SQLPOINTER token = nullptr;
  ASSERT_EQ(insert(on, key, SQL_C_CHAR, atExecution), SQL_NEED_DATA);
  ASSERT_EQ(SQLParamData(on, &token), SQL_NEED_DATA);
  EXPECT_EQ(token, SQLPOINTER(2));
  ASSERT_EQ(SQLPutData(on, const_cast<char*>("v"), 1), SQL_SUCCESS);
  ASSERT_EQ(SQLParamData(on, &token), SQL_NEED_DATA) << on.message();
  EXPECT_EQ(token, SQLPOINTER(1));
  ASSERT_EQ(SQLPutData(on, const_cast<char*>(""), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLParamData(on, &token), SQL_NEED_DATA) << on.message();
  EXPECT_EQ(token, SQLPOINTER(0));
  ASSERT_EQ(SQLPutData(on, nullptr, SQL_NULL_DATA), SQL_SUCCESS);
  ASSERT_EQ(SQLParamData(on, &token), SQL_SUCCESS) << on.message();
  EXPECT_EQ(lengthOf(99, "b"), -1);
  EXPECT_EQ(lengthOf(99, "c"), 0);
}

// A statement freed, cancelled or failed halfway through a value stores nothing of it, and the
// connection goes on.
TEST_F(StreamedLobs, AValueGivenUpHalfwayStoresNothing) {
  const std::string half = bytesOf(300000);
  enum class Stop { Free, Cancel, BadDigit };
  int id = 200;
  for (const Stop stop : {Stop::Free, Stop::Cancel, Stop::BadDigit}) {
    SCOPED_TRACE(int(stop));
    SQLHSTMT on = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, streaming, &on), SQL_SUCCESS);
    SQLINTEGER key = ++id;
    SQLLEN atExecution = SQL_DATA_AT_EXEC;
    SQLBindParameter(on, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
    SQLBindParameter(on, 2, SQL_PARAM_INPUT, stop == Stop::BadDigit ? SQL_C_CHAR : SQL_C_BINARY,
                     SQL_BLOB, 300000000, 0, SQLPOINTER(0), 0, &atExecution);
    ASSERT_EQ(exec(on, "INSERT INTO " + table + " (id, b) VALUES (?, ?)"), SQL_NEED_DATA);
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQLParamData(on, &token), SQL_NEED_DATA);
    if (stop == Stop::BadDigit) {
      const std::string digits(200000, 'a');
      ASSERT_EQ(SQLPutData(on, const_cast<char*>(digits.data()), SQLLEN(digits.size())),
                SQL_SUCCESS);
      EXPECT_EQ(SQLPutData(on, const_cast<char*>("zz"), 2), SQL_ERROR);
    } else {
      ASSERT_EQ(SQLPutData(on, const_cast<char*>(half.data()), SQLLEN(half.size())), SQL_SUCCESS);
      if (stop == Stop::Cancel) {
        EXPECT_EQ(SQLCancel(on), SQL_SUCCESS);
      }
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, on), SQL_SUCCESS);
    Stmt other(streaming);
    EXPECT_EQ(
        exec(other, "INSERT INTO " + table + " (id) VALUES (" + std::to_string(id + 50) + ")"),
        SQL_SUCCESS)
        << other.message();
    EXPECT_EQ(rowsWithId(id), 0);
  }
}

// A NULL given at execution is stored as NULL for every LOB type and in every place among the
// values, streamed or not, and the connection goes on.
TEST_F(DataAtExecution, ANullOfEveryLobTypeInEveryPlaceIsStoredAsNull) {
  struct Case {
    bool clobFirst;
    SQLSMALLINT textType;
    bool blobIsNull, clobIsNull;
  };
  std::vector<Case> cases;
  for (const bool clobFirst : {false, true})
    for (const SQLSMALLINT textType : {SQL_C_CHAR, SQL_C_WCHAR})
      for (const auto& [blobIsNull, clobIsNull] :
           {std::pair{false, true}, {true, false}, {true, true}})
        cases.push_back({clobFirst, textType, blobIsNull, clobIsNull});
  Dbc streaming(env);
  ASSERT_EQ(driverConnect(streaming, Derby::shared().connectionString() + "StreamPutData=1;"),
            SQL_SUCCESS);
  int id = 400;
  for (const bool streamed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(streamed ? "streamed, " : "") + (c.clobFirst ? "CLOB first, " : "") +
                   "BLOB " + (c.blobIsNull ? "NULL" : "set") + ", CLOB " +
                   (c.clobIsNull ? "NULL" : "set") +
                   (c.textType == SQL_C_WCHAR ? " given as SQL_C_WCHAR" : ""));
      Stmt on(streamed ? streaming : dbc);
      SQLINTEGER key = ++id;
      SQLLEN atExecution = SQL_DATA_AT_EXEC;
      const SQLUSMALLINT blob = c.clobFirst ? 3 : 2, clob = c.clobFirst ? 2 : 3;
      SQLBindParameter(on, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
      SQLBindParameter(on, blob, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 1000, 0, SQLPOINTER(0), 0,
                       &atExecution);
      SQLBindParameter(on, clob, SQL_PARAM_INPUT, c.textType, SQL_CLOB, 1000, 0, SQLPOINTER(1), 0,
                       &atExecution);
      SQLBindParameter(on, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100, 0, SQLPOINTER(2), 0,
                       &atExecution);
      SQLRETURN rc =
          exec(on, "INSERT INTO " + table + (c.clobFirst ? " (id, c, b, v)" : " (id, b, c, v)") +
                       " VALUES (?, ?, ?, ?)");
      while (rc == SQL_NEED_DATA) {
        SQLPOINTER token = nullptr;
        if ((rc = SQLParamData(on, &token)) != SQL_NEED_DATA) break;
        const bool isNull = token == SQLPOINTER(0)   ? c.blobIsNull
                            : token == SQLPOINTER(1) ? c.clobIsNull
                                                     : false;
        const std::string value = token == SQLPOINTER(1) && c.textType == SQL_C_WCHAR
                                      ? std::string("x\0y\0", 4)
                                      : std::string("xy");
        ASSERT_EQ(SQLPutData(on, isNull ? nullptr : const_cast<char*>(value.data()),
                             isNull ? SQL_NULL_DATA : SQLLEN(value.size())),
                  SQL_SUCCESS)
            << on.message();
      }
      EXPECT_EQ(rc, SQL_SUCCESS) << on.message();
      EXPECT_EQ(lengthOf(id, "b"), c.blobIsNull ? -1 : 2);
      EXPECT_EQ(lengthOf(id, "c"), c.clobIsNull ? -1 : 2);
      EXPECT_EQ(lengthOf(id, "v"), 2);
    }
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// 200 MB of BLOB and of CLOB in pieces of a mebibyte go out with little more memory than a piece.
TEST_F(StreamedLobs, TwoHundredMegabytesPassThroughBoundedMemory) {
  constexpr size_t size = 200 * 1000 * 1000, piece = 1024 * 1024;
  std::vector<std::string> values(3);
  values[0] = bytesOf(size);
  values[1] = textOf(size);
  values[2] = "big";
  Stmt on(streaming);
  SQLINTEGER key = 300;
  SQLLEN atExecution = SQL_DATA_AT_EXEC;
  const SQLRETURN rc = insert(on, key, SQL_C_CHAR, atExecution);
  PeakMemory peak;
  ASSERT_EQ(putAll(on, rc, values, piece), SQL_SUCCESS) << on.message();
  const int64_t growth = peak.growth();
  EXPECT_LT(growth, 16 << 20);
  RecordProperty("PeakGrowth", std::to_string(growth));
  EXPECT_TRUE(readBack(300, "b", size) == values[0]);
  EXPECT_TRUE(readBack(300, "c", size) == values[1]);
}
#endif

}  // namespace
}  // namespace zn8::test
