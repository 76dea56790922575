// Values given at execution and LOB parameters, on the real server, through the exports.
#include <gmock/gmock.h>

#include <atomic>
#include <string>
#include <vector>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

struct Connection : Dbc {
  explicit Connection(SQLHENV env) : Dbc(env) {
    EXPECT_EQ(driverConnect(*this, Derby::shared().connectionString()), SQL_SUCCESS) << message();
  }
};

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
    static std::atomic<int> tables = 0;
    table = "D" + std::to_string(::getpid()) + "_" + std::to_string(tables++);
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

}  // namespace
}  // namespace zn8::test
