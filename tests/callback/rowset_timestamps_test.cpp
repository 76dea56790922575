// A server's timestamps bound as SQL_C_TYPE_TIMESTAMP in a rowset, through the exports on the
// scripted server: the texts that a rowset reads straight into their structures, and those that it
// leaves to the general conversion, come out as the same rows read one at a time give them.
#include <gmock/gmock.h>

#include <array>
#include <cstring>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using testing::ElementsAre;

// One text a row, each a form the server may send or a value that no timestamp holds.
const std::array<Value, 6> texts = {
    "2026-12-31-23.59.58.123456",  // as servers send it
    "2024-02-29 10:11:12",         // a leap day, with the other separators and no fraction
    "2026-02-30-10.11.12.000000",  // no such day
    "2026-12-31-24.00.00.000000",  // the end of a day
    null,
    "2026-13-01-00.00.00.000000",  // no such month
};
constexpr SQLULEN rows = texts.size();

// What a read of the rows gave: each row's structure, length, status and records.
struct Read {
  std::array<SQL_TIMESTAMP_STRUCT, rows> values{};
  std::array<SQLLEN, rows> lengths{};
  std::array<SQLUSMALLINT, rows> statuses{};
  std::vector<std::string> states;
};

class Timestamps : public testing::Test {
 protected:
  void SetUp() override {
    ResultSet set{.columns = {{"T", WireType::Timestamp}}};
    for (const Value& text : texts) set.rows.push_back({text});
    server.on("FROM t", {.query = std::move(set)});
  }

  // The rows read in rowsets of `size`, all of them bound column-wise.
  Read readIn(SQLULEN size) {
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
    Stmt stmt(dbc);
    Read read;
    read.lengths.fill(-99);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(size), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("SELECT t FROM t"), SQL_NTS), SQL_SUCCESS)
        << stmt.message();
    for (SQLULEN at = 0; at < rows; at += size) {
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, &read.statuses[at], 0);
      SQLBindCol(stmt, 1, SQL_C_TYPE_TIMESTAMP, &read.values[at], 0, &read.lengths[at]);
      // A rowset of one row in error fails as a whole.
      const SQLRETURN rc = SQLFetch(stmt);
      EXPECT_TRUE(SQL_SUCCEEDED(rc) || (size == 1 && rc == SQL_ERROR)) << at << ": " << rc;
      for (const Diagnostic& record : diagnosticsOf(SQL_HANDLE_STMT, stmt))
        read.states.push_back(record.sqlstate);
    }
    // The end of the data would mark every status of the last rowset as no row.
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    return read;
  }

  ScriptedServer server{ServerIdentity::open()};
};

bool operator==(const SQL_TIMESTAMP_STRUCT& a, const SQL_TIMESTAMP_STRUCT& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(Timestamps, ARowsetReadsEachAsTheRowsOneAtATimeDo) {
  const Read whole = readIn(rows), single = readIn(1);
  const SQL_TIMESTAMP_STRUCT first{2026, 12, 31, 23, 59, 58, 123456000};
  const SQL_TIMESTAMP_STRUCT second{2024, 2, 29, 10, 11, 12, 0};
  const SQL_TIMESTAMP_STRUCT fourth{2026, 12, 31, 24, 0, 0, 0};
  EXPECT_TRUE(whole.values[0] == first);
  EXPECT_TRUE(whole.values[1] == second);
  EXPECT_TRUE(whole.values[3] == fourth);
  constexpr SQLLEN size = sizeof(SQL_TIMESTAMP_STRUCT);
  EXPECT_THAT(whole.lengths, ElementsAre(size, size, -99, size, SQL_NULL_DATA, -99));
  EXPECT_THAT(whole.statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_ERROR,
                                          SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_ERROR));
  EXPECT_THAT(whole.states, ElementsAre("22007", "22007"));
  for (size_t row = 0; row < rows; ++row) {
    EXPECT_TRUE(whole.values[row] == single.values[row]) << row;
  }
  EXPECT_EQ(whole.lengths, single.lengths);
  EXPECT_EQ(whole.statuses, single.statuses);
  EXPECT_EQ(whole.states, single.states);
}

}  // namespace
}  // namespace zn8::test
