// Rowsets from a server whose blocks end at every place in a row: in its leading bytes, a value's
// null indicator, a text's count or its data. Every row's values, lengths, NULLs, cuts and statuses
// arrive where they are bound, column-wise and row-wise under a bind offset that moves between
// fetches, from servers of both byte orders, and the last rowset ends early.
#include <gmock/gmock.h>

#include <cstring>
#include <vector>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

constexpr int resultRows = 40;
constexpr SQLULEN rowset = 16;  // the third rowset holds 8 rows
constexpr SQLLEN textRoom = 8;

bool integerIsNull(int k) { return k % 5 == 2; }
bool textIsNull(int k) { return k % 7 == 3; }
bool bigintIsNull(int k) { return k % 4 == 1; }
std::string textOf(int k) { return "t" + std::string(size_t(k % 11), char('a' + k % 26)); }

// Rows of 28 to 39 bytes.
ResultSet cutRows() {
  ResultSet result{.columns = {{"I", WireType::Integer},
                               {"S", WireType::Smallint, 0, 0, /*nullable=*/false},
                               {"V", WireType::Varchar, 20},
                               {"B", WireType::Bigint},
                               {"F", WireType::Double}}};
  for (int k = 1; k <= resultRows; ++k) {
    Row row{integerIsNull(k) ? Value(null) : Value(int64_t(k) * -1000003), int64_t(k * 3 - 60),
            textIsNull(k) ? Value(null) : Value(textOf(k)),
            bigintIsNull(k) ? Value(null) : Value(int64_t(k) << 40), double(k) / 4};
    result.rows.push_back(std::move(row));
  }
  return result;
}

// A row as it is compared: its status, then each value, or "null".
std::string expectedRow(int k) {
  std::string row = std::to_string(k) + "|";
  const std::string text = textOf(k);
  const bool cut = !textIsNull(k) && text.size() >= size_t(textRoom);
  row = (cut ? "info|" : "ok|") +
        (integerIsNull(k) ? "null" : std::to_string(int64_t(k) * -1000003)) + "|" +
        std::to_string(k * 3 - 60) + "|" +
        (textIsNull(k) ? "null"
                       : text.substr(0, size_t(textRoom) - 1) + ":" + std::to_string(text.size())) +
        "|" + (bigintIsNull(k) ? "null" : std::to_string(int64_t(k) << 40)) + "|" +
        std::to_string(double(k) / 4);
  return row;
}

// Where a row's values and lengths were bound.
struct RowPlaces {
  const void *i, *s, *v, *b, *f;
  const SQLLEN *iLength, *sIndicator, *vLength, *bLength, *fLength;
};

std::string seenRow(SQLUSMALLINT status, const RowPlaces& at) {
  const auto orNull = [](const SQLLEN* length, std::string value) {
    return *length == SQL_NULL_DATA ? std::string("null") : value;
  };
  std::string row = status == SQL_ROW_SUCCESS ? "ok|"
                    : status == SQL_ROW_SUCCESS_WITH_INFO
                        ? "info|"
                        : "status " + std::to_string(status) + "|";
  row += orNull(at.iLength, std::to_string(loaded<SQLINTEGER>(at.i))) + "|";
  row += orNull(at.sIndicator, std::to_string(loaded<SQLSMALLINT>(at.s))) + "|";
  row += orNull(at.vLength,
                std::string(static_cast<const char*>(at.v)) + ":" + std::to_string(*at.vLength)) +
         "|";
  row += orNull(at.bLength, std::to_string(loaded<SQLBIGINT>(at.b))) + "|";
  row += orNull(at.fLength, std::to_string(loaded<SQLDOUBLE>(at.f)));
  return row;
}

// Column-wise arrays, or row-wise records.
struct ColumnWise {
  SQLINTEGER i[rowset];
  SQLSMALLINT s[rowset];
  char v[rowset][textRoom];
  SQLBIGINT b[rowset];
  SQLDOUBLE f[rowset];
  SQLLEN iLength[rowset], sIndicator[rowset], vLength[rowset], bLength[rowset], fLength[rowset];
};
struct RowWise {
  SQLINTEGER i;
  SQLSMALLINT s;
  char v[textRoom];
  SQLBIGINT b;
  SQLDOUBLE f;
  SQLLEN iLength, sIndicator, vLength, bLength, fLength;
};

class CutRowsets : public testing::Test {
 protected:
  // Every row of the result read through rowsets of one server with blocks of `block` bytes.
  std::vector<std::string> readAll(ScriptedServer& server, size_t block, bool rowWise) {
    ResultSet result = cutRows();
    result.blockSize = block;
    const std::string query = "SELECT i, s, v, b, f FROM cut" + std::to_string(block);
    server.on("FROM cut" + std::to_string(block), {.query = result});
    Dbc dbc(env);
    EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + "CursorHold=0;")))
        << dbc.message();
    Stmt stmt(dbc);
    SQLUSMALLINT statuses[rowset] = {};
    SQLULEN fetched = 0;
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rowset), 0), SQL_SUCCESS);
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    // Row-wise, the records lie in a larger array, and the offset moves them between fetches.
    std::vector<RowWise> records(rowset * 2);
    SQLLEN offset = 0;
    auto columns = std::make_unique<ColumnWise>();
    const auto bind = [&](SQLUSMALLINT column, SQLSMALLINT type, void* data, SQLLEN room,
                          SQLLEN* length, SQLLEN* indicator) {
      EXPECT_EQ(SQLBindCol(stmt, column, type, data, room, nullptr), SQL_SUCCESS);
      SQLHDESC ard = nullptr;
      SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr);
      SQLSetDescField(ard, SQLSMALLINT(column), SQL_DESC_OCTET_LENGTH_PTR, length, 0);
      SQLSetDescField(ard, SQLSMALLINT(column), SQL_DESC_INDICATOR_PTR, indicator, 0);
    };
    if (rowWise) {
      RowWise& r = records[0];
      EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(sizeof(RowWise)), 0),
                SQL_SUCCESS);
      EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
      bind(1, SQL_C_SLONG, &r.i, 0, &r.iLength, &r.iLength);
      // The SMALLINT's indicator apart from its length, which nothing receives.
      bind(2, SQL_C_SSHORT, &r.s, 0, nullptr, &r.sIndicator);
      bind(3, SQL_C_CHAR, r.v, textRoom, &r.vLength, &r.vLength);
      bind(4, SQL_C_SBIGINT, &r.b, 0, &r.bLength, &r.bLength);
      bind(5, SQL_C_DOUBLE, &r.f, 0, &r.fLength, &r.fLength);
    } else {
      ColumnWise& c = *columns;
      bind(1, SQL_C_SLONG, c.i, 0, c.iLength, c.iLength);
      bind(2, SQL_C_SSHORT, c.s, 0, nullptr, c.sIndicator);
      bind(3, SQL_C_CHAR, c.v, textRoom, c.vLength, c.vLength);
      bind(4, SQL_C_SBIGINT, c.b, 0, c.bLength, c.bLength);
      bind(5, SQL_C_DOUBLE, c.f, 0, c.fLength, c.fLength);
    }
    EXPECT_EQ(SQLExecDirect(stmt, sqlText(query), SQL_NTS), SQL_SUCCESS) << stmt.message();
    std::vector<std::string> seen;
    for (int fetch = 0;; ++fetch) {
      offset = rowWise ? SQLLEN(fetch % 3 * 5 * sizeof(RowWise)) : 0;
      // What the fetch leaves unwritten shows.
      std::memset(records.data(), 0x5A, records.size() * sizeof(RowWise));
      std::memset(columns.get(), 0x5A, sizeof(ColumnWise));
      std::memset(statuses, 0x5A, sizeof statuses);
      const SQLRETURN rc = SQLFetch(stmt);
      if (rc == SQL_NO_DATA) break;
      EXPECT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
      if (!SQL_SUCCEEDED(rc)) break;
      for (SQLULEN row = 0; row < fetched; ++row) {
        RowPlaces at{};
        if (rowWise) {
          const RowWise& r = records[size_t(offset) / sizeof(RowWise) + row];
          at = {&r.i,       &r.s,          r.v,        &r.b,       &r.f,
                &r.iLength, &r.sIndicator, &r.vLength, &r.bLength, &r.fLength};
        } else {
          const ColumnWise& c = *columns;
          at = {&c.i[row],       &c.s[row],       c.v[row],           &c.b[row],
                &c.f[row],       &c.iLength[row], &c.sIndicator[row], &c.vLength[row],
                &c.bLength[row], &c.fLength[row]};
        }
        seen.push_back(seenRow(statuses[row], at));
      }
    }
    return seen;
  }

  Env env;
};

TEST_F(CutRowsets, EveryRowArrivesWhereverTheBlocksEnd) {
  std::vector<std::string> expected;
  for (int k = 1; k <= resultRows; ++k) expected.push_back(expectedRow(k));
  ServerIdentity littleEndianIdentity = ServerIdentity::open();
  littleEndianIdentity.typeDefinition = "QTDSQLX86";
  ScriptedServer bigEndian, littleEndian(littleEndianIdentity);
  for (ScriptedServer* server : {&bigEndian, &littleEndian}) {
    for (size_t block = 20; block <= 60; ++block) {
      for (const bool rowWise : {false, true}) {
        EXPECT_EQ(readAll(*server, block, rowWise), expected)
            << (server == &bigEndian ? "big-endian" : "little-endian") << ", blocks of " << block
            << (rowWise ? ", row-wise" : ", column-wise");
      }
    }
  }
}

// A row at a time with nothing bound: each fetch passes over a row that nothing receives, of
// columns of a fixed length some of whose values are null, from blocks that end at every place of
// a row, and writes its status. The row after the rows passed over, fetched into columns bound
// then, is the result's next row.
ResultSet fixedRows() {
  ResultSet result{.columns = {{"I", WireType::Integer},
                               {"S", WireType::Smallint, 0, 0, /*nullable=*/false},
                               {"B", WireType::Bigint},
                               {"F", WireType::Double}}};
  for (int k = 1; k <= resultRows; ++k) {
    result.rows.push_back({integerIsNull(k) ? Value(null) : Value(int64_t(k) * -1000003),
                           int64_t(k * 3 - 60),
                           bigintIsNull(k) ? Value(null) : Value(int64_t(k) << 40), double(k) / 4});
  }
  return result;
}

std::string expectedFixedRow(int k) {
  return (integerIsNull(k) ? "null" : std::to_string(int64_t(k) * -1000003)) + "|" +
         std::to_string(k * 3 - 60) + "|" +
         (bigintIsNull(k) ? "null" : std::to_string(int64_t(k) << 40)) + "|" +
         std::to_string(double(k) / 4);
}

// Passes over the first 0 to resultRows - 1 rows of `result` a row a call with nothing bound, from
// blocks of each size from `smallest` to `largest` bytes, checking each row's status, and reads the
// row after them by `readNext(stmt)`, which binds the columns, fetches and gives the row in text:
// from servers of both byte orders, each the text that `expected(k)` gives of row k.
template <class ReadNext, class Expected>
void expectPassedOver(const Env& env, ResultSet result, const std::string& table, size_t smallest,
                      size_t largest, const ReadNext& readNext, const Expected& expected) {
  ServerIdentity littleEndianIdentity = ServerIdentity::open();
  littleEndianIdentity.typeDefinition = "QTDSQLX86";
  ScriptedServer bigEndian, littleEndian(littleEndianIdentity);
  for (ScriptedServer* server : {&bigEndian, &littleEndian}) {
    for (size_t block = smallest; block <= largest; ++block) {
      result.blockSize = block;
      const std::string from = "FROM " + table + std::to_string(block);
      server->on(from, {.query = result});
      Dbc dbc(env);
      ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server->connectionString() + "CursorHold=0;")))
          << dbc.message();
      const std::string where = std::string(server == &bigEndian ? "big-endian" : "little-endian") +
                                ", blocks of " + std::to_string(block);
      std::vector<std::string> seen, wanted;
      for (int passed = 0; passed < resultRows; ++passed) {
        Stmt stmt(dbc);
        SQLUSMALLINT status = 0;
        ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, &status, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT * " + from), SQL_NTS), SQL_SUCCESS)
            << stmt.message();
        for (int k = 1; k <= passed; ++k) {
          status = 0x5A5A;
          ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message() << ", " << where;
          EXPECT_EQ(status, SQL_ROW_SUCCESS) << "row " << k << ", " << where;
        }
        seen.push_back(readNext(stmt));
        wanted.push_back(expected(passed + 1));
      }
      EXPECT_EQ(seen, wanted) << where;
    }
  }
}

TEST_F(CutRowsets, RowsThatNothingReceivesArePassedOverWhereverTheBlocksEnd) {
  expectPassedOver(
      env, fixedRows(), "fixed", 12, 100,
      [](Stmt& stmt) {
        SQLINTEGER i = 0;
        SQLSMALLINT s = 0;
        SQLBIGINT b = 0;
        SQLDOUBLE f = 0;
        SQLLEN iLength = 0, sLength = 0, bLength = 0, fLength = 0;
        EXPECT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &i, 0, &iLength), SQL_SUCCESS);
        EXPECT_EQ(SQLBindCol(stmt, 2, SQL_C_SSHORT, &s, 0, &sLength), SQL_SUCCESS);
        EXPECT_EQ(SQLBindCol(stmt, 3, SQL_C_SBIGINT, &b, 0, &bLength), SQL_SUCCESS);
        EXPECT_EQ(SQLBindCol(stmt, 4, SQL_C_DOUBLE, &f, 0, &fLength), SQL_SUCCESS);
        if (SQLFetch(stmt) != SQL_SUCCESS) return "fetch failed: " + stmt.message();
        return (iLength == SQL_NULL_DATA ? "null" : std::to_string(i)) + "|" + std::to_string(s) +
               "|" + (bLength == SQL_NULL_DATA ? "null" : std::to_string(b)) + "|" +
               std::to_string(f);
      },
      expectedFixedRow);
}

// Rows of one INTEGER take 7 bytes, a null 3: fewer than the word in which a step reads a row's
// indicators at once, so a row at a block's end is left to the general step.
TEST_F(CutRowsets, RowsShorterThanAWordArePassedOverWhereverTheBlocksEnd) {
  ResultSet result{.columns = {{"I", WireType::Integer}}};
  const auto valueOf = [](int k) { return int64_t(k) * -1000003; };
  for (int k = 1; k <= resultRows; ++k)
    result.rows.push_back({integerIsNull(k) ? Value(null) : Value(valueOf(k))});
  expectPassedOver(
      env, result, "narrow", 8, 30,
      [](Stmt& stmt) {
        SQLINTEGER i = 0;
        SQLLEN iLength = 0;
        EXPECT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &i, 0, &iLength), SQL_SUCCESS);
        if (SQLFetch(stmt) != SQL_SUCCESS) return "fetch failed: " + stmt.message();
        return iLength == SQL_NULL_DATA ? std::string("null") : std::to_string(i);
      },
      [&](int k) { return integerIsNull(k) ? std::string("null") : std::to_string(valueOf(k)); });
}

}  // namespace
}  // namespace zn8::test
