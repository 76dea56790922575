// LOB values of the awkward sizes written through SQLPutData in pieces that cut what they carry:
// a UTF-8 character of up to four bytes, a UTF-16 unit and its surrogate pair, a pair of
// hexadecimal digits. Each value is read back whole from the real server and must be identical
// to the byte. Values given at execution for ordinary types over an array of sets, abandoned in
// the middle of a set, must leave nothing behind.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "support/app_code_page.h"
#include "support/derby_connection.h"
#include "support/lob_text.h"
#include "support/memory.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using Connection = DerbyConnection;

std::string bytesOf(size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = char((i * 7 + i / 256) & 0xFF);
  return bytes;
}

std::string hexOf(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    text += "0123456789abcdef"[uint8_t(c) >> 4];
    text += "0123456789ABCDEF"[uint8_t(c) & 0xF];
  }
  return text;
}

class LobValuesInPieces : public testing::Test {
 protected:
  void SetUp() override {
    table = ownName("LOBIN");
    ASSERT_EQ(
        runAfterClose(stmt, "CREATE TABLE " + table + " (id INTEGER, c CLOB(300M), b BLOB(300M))"),
        SQL_SUCCESS)
        << stmt.message();
  }

  // Inserts row `id` with one value given at execution in pieces of `piece` bytes.
  void insert(int id, const char* column, SQLSMALLINT cType, SQLSMALLINT sqlType,
              const std::string& value, size_t piece) {
    Stmt insert(dbc);
    SQLINTEGER key = id;
    SQLLEN atExecution = SQL_DATA_AT_EXEC;
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
    SQLBindParameter(insert, 2, SQL_PARAM_INPUT, cType, sqlType, 300000000, 0, SQLPOINTER(0), 0,
                     &atExecution);
    const std::string sql =
        "INSERT INTO " + table + " (id, " + std::string(column) + ") VALUES (?, ?)";
    ASSERT_EQ(runAfterClose(insert, sql), SQL_NEED_DATA) << insert.message();
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQLParamData(insert, &token), SQL_NEED_DATA) << insert.message();
    if (value.empty()) {
      ASSERT_EQ(SQLPutData(insert, const_cast<char*>(""), 0), SQL_SUCCESS) << insert.message();
    }
    for (size_t at = 0; at < value.size(); at += piece) {
      const size_t size = std::min(piece, value.size() - at);
      ASSERT_EQ(SQLPutData(insert, const_cast<char*>(value.data() + at), SQLLEN(size)), SQL_SUCCESS)
          << "at " << at << ": " << insert.message();
    }
    ASSERT_EQ(SQLParamData(insert, &token), SQL_SUCCESS) << insert.message();
  }

  // Row `id`'s value of `column`, read whole as `cType`, without its terminator.
  std::string readBack(int id, const char* column, SQLSMALLINT cType, size_t expected) {
    Stmt query(dbc);
    EXPECT_EQ(runAfterClose(query, "SELECT " + std::string(column) + " FROM " + table +
                                       " WHERE id = " + std::to_string(id)),
              SQL_SUCCESS)
        << query.message();
    EXPECT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
    std::vector<char> buffer(expected + 2);
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(query, 1, cType, buffer.data(), SQLLEN(buffer.size()), &length),
              SQL_SUCCESS)
        << query.message();
    return length > 0 ? std::string(buffer.data(), size_t(std::min<SQLLEN>(length, expected)))
                      : std::string();
  }

  // The values' text beyond ASCII is UTF-8, as the application's page.
  const CodePageVariable utf8{"1208"};
  Env env;
  Connection dbc{env};
  Stmt stmt{dbc};
  std::string table;
};

TEST_F(LobValuesInPieces, PiecesThatCutCharactersUnitsAndDigitPairsGiveTheValueWhole) {
  struct Form {
    const char* name;
    const char* column;
    SQLSMALLINT cType, sqlType;
    // Pieces for the values up to 32,768; a larger value takes the last two only.
    std::vector<size_t> pieces;
  };
  // 1 byte cuts every character, unit and digit pair; 2 and 3 cut the seed's three- and
  // four-byte characters, 3 and 7 a UTF-16 unit and its pair, 3 a digit pair; 0 stands for a
  // piece larger than the value.
  const Form forms[] = {
      {"utf-8 text", "c", SQL_C_CHAR, SQL_CLOB, {1, 2, 3, 4097, 0}},
      {"utf-16 text", "c", SQL_C_WCHAR, SQL_CLOB, {1, 3, 7, 4097, 0}},
      {"hexadecimal digits", "b", SQL_C_CHAR, SQL_BLOB, {1, 3, 4097, 0}},
      {"bytes", "b", SQL_C_BINARY, SQL_BLOB, {1, 3, 4097, 0}},
  };
  int id = 0;
  for (const size_t size : {0, 1, 32767, 32768, 1000000}) {
    const std::u32string text = lobTextOf(size);
    const std::string bytes = bytesOf(size);
    for (const Form& form : forms) {
      const std::string value = form.cType == SQL_C_WCHAR  ? utf16leOf(text)
                                : form.sqlType == SQL_CLOB ? utf8Of(text)
                                : form.cType == SQL_C_CHAR ? hexOf(bytes)
                                                           : bytes;
      // What the value is on the server, read back as the column's own bytes.
      const std::string& stored = form.sqlType == SQL_CLOB ? utf8Of(text) : bytes;
      std::vector<size_t> pieces = form.pieces;
      if (size > 32768) pieces.erase(pieces.begin(), pieces.end() - 2);
      if (size > 32768 && underSanitizers) pieces.erase(pieces.begin());
      for (size_t piece : pieces) {
        if (piece == 0) piece = value.size() + 1;
        SCOPED_TRACE(std::string(form.name) + ", size " + std::to_string(size) + ", pieces of " +
                     std::to_string(piece));
        ASSERT_NO_FATAL_FAILURE(insert(++id, form.column, form.cType, form.sqlType, value, piece));
        const SQLSMALLINT readAs = form.sqlType == SQL_CLOB ? SQL_C_CHAR : SQL_C_BINARY;
        EXPECT_TRUE(readBack(id, form.column, readAs, stored.size()) == stored);
        if (form.cType == SQL_C_WCHAR) {
          EXPECT_TRUE(readBack(id, form.column, SQL_C_WCHAR, value.size()) == value);
        }
        if (HasFailure()) return;
      }
    }
  }
}

// A NULL LOB read without a place for its indicator fails as any NULL would.
TEST_F(LobValuesInPieces, ANullLobWithoutAnIndicatorNeedsOne) {
  ASSERT_EQ(runAfterClose(stmt, "INSERT INTO " + table + " (id) VALUES (1)"), SQL_SUCCESS);
  for (const auto& [column, cType] : {std::pair{1, SQL_C_CHAR}, std::pair{2, SQL_C_BINARY}}) {
    SCOPED_TRACE(column);
    ASSERT_EQ(runAfterClose(stmt, "SELECT c, b FROM " + table), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    char buffer[8];
    EXPECT_EQ(
        SQLGetData(stmt, SQLUSMALLINT(column), SQLSMALLINT(cType), buffer, sizeof buffer, nullptr),
        SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "22002");
    ASSERT_EQ(runAfterClose(stmt, "SELECT c, b FROM " + table), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    SQLLEN length = 0;
    EXPECT_EQ(
        SQLGetData(stmt, SQLUSMALLINT(column), SQLSMALLINT(cType), buffer, sizeof buffer, &length),
        SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(length, SQL_NULL_DATA);
  }
}

// A buffer with no room for the terminator receives nothing, and is told the whole length.
TEST_F(LobValuesInPieces, ABufferSmallerThanItsTerminatorReceivesNothing) {
  ASSERT_EQ(
      runAfterClose(stmt, "INSERT INTO " + table + " VALUES (1, 'abc', CAST(X'0102' AS BLOB(2)))"),
      SQL_SUCCESS)
      << stmt.message();
  const struct {
    SQLUSMALLINT column;
    SQLSMALLINT cType;
    SQLLEN size, length;
  } cases[] = {
      {1, SQL_C_CHAR, 0, 3}, {1, SQL_C_WCHAR, 1, 6}, {2, SQL_C_CHAR, 0, 4}, {2, SQL_C_WCHAR, 1, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " as " + std::to_string(c.cType));
    ASSERT_EQ(runAfterClose(stmt, "SELECT c, b FROM " + table), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    char buffer[4] = {'#', '#', '#', '#'};
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(stmt, c.column, c.cType, buffer, c.size, &length), SQL_SUCCESS_WITH_INFO)
        << stmt.message();
    EXPECT_EQ(stmt.sqlstate(), "01004");
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(std::string(buffer, 4), "####");
  }
}

// Values of VARCHAR, INTEGER, DECIMAL and TIMESTAMP parameters given at execution over three
// sets, abandoned in the second set by a cancel or by freeing the statement: none of the sets
// reaches the table, the cancelled statement runs again whole, and the connection goes on.
class OrdinaryValuesAbandoned : public testing::Test {
 protected:
  void SetUp() override {
    table = ownName("LOBABANDONED");
    ASSERT_EQ(runAfterClose(check, "CREATE TABLE " + table +
                                       " (id INTEGER, v VARCHAR(40), n INTEGER, d DECIMAL(12,3),"
                                       " t TIMESTAMP)"),
              SQL_SUCCESS)
        << check.message();
  }

  static std::string valueOf(intptr_t column, int set) {
    switch (column) {
      case 0: return "text of set " + std::to_string(set);
      case 1: return std::to_string(set * 1000 + 7);
      case 2: return std::to_string(set) + "23.456";
      default: return "2024-02-2" + std::to_string(set) + " 13:05:59.000123";
    }
  }

  // Binds the four values of each of three sets at execution and starts the insert.
  void start(SQLHSTMT on) {
    ASSERT_EQ(SQLSetStmtAttr(on, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(sets), 0), SQL_SUCCESS);
    ASSERT_EQ(
        SQLBindParameter(on, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr),
        SQL_SUCCESS);
    const SQLSMALLINT sqlTypes[] = {SQL_VARCHAR, SQL_INTEGER, SQL_DECIMAL, SQL_TYPE_TIMESTAMP};
    for (SQLUSMALLINT column = 0; column < 4; ++column) {
      ASSERT_EQ(SQLBindParameter(on, column + 2, SQL_PARAM_INPUT, SQL_C_CHAR, sqlTypes[column], 26,
                                 3, SQLPOINTER(intptr_t(column)), 0, atExecution),
                SQL_SUCCESS);
    }
    ASSERT_EQ(SQLPrepare(on, sqlText("INSERT INTO " + table + " VALUES (?, ?, ?, ?, ?)"), SQL_NTS),
              SQL_SUCCESS);
  }

  // Gives the values offered until `offers` have been given (all when negative); returns the
  // last SQLParamData's result.
  static SQLRETURN give(SQLHSTMT on, int offers) {
    SQLRETURN rc = SQLExecute(on);
    int set = 1, given = 0;
    while (rc == SQL_NEED_DATA && given != offers) {
      SQLPOINTER token = nullptr;
      rc = SQLParamData(on, &token);
      if (rc != SQL_NEED_DATA) break;
      const auto column = reinterpret_cast<intptr_t>(token);
      if (column == 0 && given > 0) ++set;
      const std::string value = valueOf(column, set);
      EXPECT_EQ(SQLPutData(on, const_cast<char*>(value.data()), SQL_NTS), SQL_SUCCESS);
      ++given;
    }
    return rc;
  }

  int64_t rows() {
    EXPECT_EQ(runAfterClose(check, "SELECT COUNT(*) FROM " + table), SQL_SUCCESS)
        << check.message();
    EXPECT_EQ(SQLFetch(check), SQL_SUCCESS);
    SQLINTEGER count = -1;
    SQLGetData(check, 1, SQL_C_SLONG, &count, 0, nullptr);
    SQLFreeStmt(check, SQL_CLOSE);
    return count;
  }

  static constexpr SQLULEN sets = 3;
  SQLINTEGER ids[sets] = {1, 2, 3};
  SQLLEN atExecution[sets] = {SQL_LEN_DATA_AT_EXEC(0), SQL_LEN_DATA_AT_EXEC(0),
                              SQL_LEN_DATA_AT_EXEC(0)};
  Env env;
  Connection dbc{env};
  Stmt check{dbc};
  std::string table;
};

TEST_F(OrdinaryValuesAbandoned, ACancelInTheSecondSetEndsTheSequenceAndTheStatementRunsAgain) {
  Stmt insert(dbc);
  ASSERT_NO_FATAL_FAILURE(start(insert));
  ASSERT_EQ(give(insert, 6), SQL_NEED_DATA) << insert.message();
  EXPECT_EQ(SQLCancel(insert), SQL_SUCCESS) << insert.message();
  SQLPOINTER token = nullptr;
  EXPECT_EQ(SQLParamData(insert, &token), SQL_ERROR);
  EXPECT_EQ(insert.sqlstate(), "HY010");
  EXPECT_EQ(rows(), 0);
  ASSERT_EQ(give(insert, -1), SQL_SUCCESS) << insert.message();
  EXPECT_EQ(rows(), 3);
  ASSERT_EQ(runAfterClose(check, "SELECT v, n, d, t FROM " + table + " WHERE id = 3"), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(check), SQL_SUCCESS);
  for (SQLUSMALLINT column = 1; column <= 4; ++column) {
    char text[64];
    SQLLEN length = 0;
    ASSERT_EQ(SQLGetData(check, column, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
    EXPECT_EQ(std::string(text, size_t(length)), valueOf(column - 1, 3)) << column;
  }
}

TEST_F(OrdinaryValuesAbandoned, FreeingTheStatementInTheSecondSetLeavesTheConnectionWorking) {
  for (const int offers : {5, 7}) {
    SQLHSTMT insert = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &insert), SQL_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(start(insert));
    ASSERT_EQ(give(insert, offers), SQL_NEED_DATA);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, insert), SQL_SUCCESS);
    EXPECT_EQ(rows(), 0) << offers;
  }
  Stmt insert(dbc);
  ASSERT_NO_FATAL_FAILURE(start(insert));
  ASSERT_EQ(give(insert, -1), SQL_SUCCESS) << insert.message();
  EXPECT_EQ(rows(), 3);
}

}  // namespace
}  // namespace zn8::test
