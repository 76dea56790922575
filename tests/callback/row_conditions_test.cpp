// The server's conditions of single rows, through the exports on the scripted server: each reaches
// the row it concerns, with its status, however the rows are cut into replies and rowsets; Derby is
// never asked for them; and a row that an SQLCA stops has its status.
#include <gmock/gmock.h>

#include <array>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr SQLULEN rows = 5;

ResultSet numbered(size_t blockSize = 0) {
  ResultSet set{.columns = {{"N", WireType::Integer}, {"S", WireType::Varchar, 20}}};
  for (int64_t n = 1; n <= int64_t(rows); ++n) set.rows.push_back({n, "t" + std::to_string(n)});
  set.rowConditions = {{2, {304, "01515"}, "value of row two not assignable"},
                       {4, {-802, "22003"}, "overflow in row four"}};
  set.blockSize = blockSize;
  return set;
}

// A record as the application reads it, with the row it names.
struct RowRecord {
  std::string sqlstate;
  SQLLEN row = 0;
  std::string message;
};

std::vector<RowRecord> rowRecords(SQLHSTMT stmt) {
  std::vector<RowRecord> records;
  for (const Diagnostic& record : diagnosticsOf(SQL_HANDLE_STMT, stmt)) {
    SQLLEN row = 0;
    SQLGetDiagField(SQL_HANDLE_STMT, stmt, SQLSMALLINT(records.size() + 1), SQL_DIAG_ROW_NUMBER,
                    &row, 0, nullptr);
    records.push_back({record.sqlstate, row, record.message});
  }
  return records;
}

MATCHER_P3(IsRecord, sqlstate, row, text, "") {
  return arg.sqlstate == sqlstate && arg.row == row && arg.message.find(text) != arg.message.npos;
}

// A connection to a scripted server that serves `set` for "FROM t", with a bound rowset.
class Client {
 public:
  Client(ServerIdentity identity, ResultSet set)
      : server(std::move(identity)), connected(connect(std::move(set))) {}

  SQLRETURN open(SQLULEN size) {
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(size), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses.data(), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(stmt, 1, SQL_C_SLONG, numbers.data(), 0, nullptr);
    return SQLExecDirect(stmt, sqlText("SELECT n, s FROM t"), SQL_NTS);
  }

  ScriptedServer server;
  Env env;
  Dbc dbc{env};
  const bool connected;
  Stmt stmt{dbc};
  std::array<SQLUSMALLINT, rows> statuses{};
  std::array<SQLINTEGER, rows> numbers{};
  SQLULEN fetched = 0;

 private:
  bool connect(ResultSet set) {
    server.on("FROM t", {.query = std::move(set)});
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    const SQLRETURN rc = driverConnect(dbc, server.connectionString());
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << dbc.message();
    return SQL_SUCCEEDED(rc);
  }
};

// In the code pages and byte orders of each family that is asked for them.
TEST(RowConditions, EachReachesItsRowInOneRowset) {
  ServerIdentity littleEndian = ServerIdentity::open();
  littleEndian.typeDefinition = "QTDSQLX86";
  for (const ServerIdentity& identity :
       {ServerIdentity::open(), littleEndian, ServerIdentity::host(), ServerIdentity::midrange()}) {
    Client client(identity, numbered());
    const Stmt& stmt = client.stmt;
    ASSERT_EQ(client.open(rows), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO) << identity.productId;
    EXPECT_EQ(client.fetched, rows);
    // A row in error delivers nothing.
    EXPECT_THAT(client.numbers, ElementsAre(1, 2, 3, testing::_, 5));
    EXPECT_THAT(client.statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_SUCCESS_WITH_INFO,
                                             SQL_ROW_SUCCESS, SQL_ROW_ERROR, SQL_ROW_SUCCESS));
    EXPECT_THAT(rowRecords(stmt),
                testing::UnorderedElementsAre(IsRecord("22003", 4, "overflow in row four"),
                                              IsRecord("01515", 2, "row two not assignable")))
        << identity.productId;
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
  }
}

// Rows of 12 bytes in blocks of 22, so that some straddle two replies: the conditions come with
// the replies of later fetches, numbered among the rows that begin in their own reply.
TEST(RowConditions, EachReachesItsRowAcrossRepliesOneRowAtATime) {
  Client client(ServerIdentity::open(), numbered(22));
  const Stmt& stmt = client.stmt;
  ASSERT_EQ(client.open(1), SQL_SUCCESS) << stmt.message();
  const SQLRETURN expected[rows] = {SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, SQL_SUCCESS, SQL_ERROR,
                                    SQL_SUCCESS};
  for (size_t row = 0; row < rows; ++row) {
    EXPECT_EQ(SQLFetch(stmt), expected[row]) << row + 1;
    if (expected[row] != SQL_ERROR) {
      EXPECT_EQ(client.numbers[0], SQLINTEGER(row + 1));
    }
    const auto records = rowRecords(stmt);
    if (row == 1) {
      EXPECT_THAT(records, ElementsAre(IsRecord("01515", 1, "row two")));
    } else if (row == 3) {
      EXPECT_THAT(records, ElementsAre(IsRecord("22003", 1, "row four")));
    } else {
      EXPECT_THAT(records, testing::IsEmpty()) << row + 1;
    }
  }
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
  EXPECT_GE(client.server.requests(drda::CNTQRY).size(), 2U);
}

// Derby ends the conversation when asked for them: it never is, and its rows are plain.
TEST(RowConditions, DerbyIsNeverAskedForThem) {
  Client client(ServerIdentity::derby(), numbered());
  ASSERT_EQ(client.open(rows), SQL_SUCCESS) << client.stmt.message();
  EXPECT_EQ(SQLFetch(client.stmt), SQL_SUCCESS) << client.stmt.message();
  EXPECT_THAT(client.statuses, testing::Each(SQLUSMALLINT{SQL_ROW_SUCCESS}));
}

// The SQLCA that stops a rowset is a row of its own, and in error.
TEST(RowConditions, ARowThatAnSqlcaStopsIsInError) {
  ResultSet set = numbered();
  set.rowConditions.clear();
  set.rows.resize(2);
  set.end = {-802, "22003", {}};
  Client client(ServerIdentity::derby(), set);
  client.statuses.fill(99);
  ASSERT_EQ(client.open(rows), SQL_SUCCESS) << client.stmt.message();
  SQLFetch(client.stmt);
  EXPECT_THAT(client.statuses[0], SQL_ROW_SUCCESS);
  EXPECT_THAT(client.statuses[1], SQL_ROW_SUCCESS);
  EXPECT_THAT(client.statuses[2], SQL_ROW_ERROR);
  EXPECT_THAT(rowRecords(client.stmt),
              testing::Contains(testing::Field(&RowRecord::sqlstate, "22003")));
}

}  // namespace
}  // namespace zn8::test
