// The fetch request on a driver connection to the real server: the cursor manager and the bind-out
// together fill bound rowsets, report the rows fetched and mark the rows that the data lacked.
#include <gmock/gmock.h>

#include "api/handle_table.h"
#include "csm/csm.h"
#include "diag/diag.h"
#include "exec/exec.h"
#include "request/request.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace zn8 {
namespace {

using test::Dbc;
using test::Derby;
using test::Env;
using test::Stmt;

constexpr int32_t tableRows = 1000;

class FetchRequestTest : public testing::Test {
 protected:
  void connect(const std::string& extra = "") {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    ASSERT_EQ(test::driverConnect(hdbc, extra + Derby::shared().connectionString()), SQL_SUCCESS)
        << hdbc.message();
    dbc = findConnection(connectionNumber(SQL_HANDLE_DBC, hdbc));
    ASSERT_TRUE(dbc);
  }

  cliStmt& statementOf(SQLHSTMT handle) { return *CLI_dstLookupStmt(*dbc, valueOf(handle)); }

  // Runs a statement that returns no rows, straight through the protocol layer.
  void run(std::string_view sql) {
    Request request(*dbc, dbc->diag);
    request.expect(cliReplyKind::Execute);
    request.uci().statementText = sql;
    request.finish(drdaExecuteImmediate(request.uci()), "test", StmtType::Undefined);
  }

  // Prepares and opens a query on the statement, as the open request will.
  void open(cliStmt& stmt, const std::string& sql) {
    stmt.sStmtType = StmtType::Select;
    stmt.pszSqlStmt.assign(sql.begin(), sql.end());
    ASSERT_EQ(CLI_csrAllocSection(stmt, stmt.diag), SQL_SUCCESS);
    Request request(*dbc, stmt.diag, &stmt);
    zn8UCinterface& uci = request.uci();
    uci.statementText = sql;
    uci.request.set(RequestFlag::Chain);
    request.expect(cliReplyKind::Prepare);
    ASSERT_EQ(drdaPrepare(uci), Zrc::Ok);
    uci.request.clear(RequestFlag::Chain);
    request.expect(cliReplyKind::Open);
    const Zrc rc = drdaOpenQuery(uci, {});
    ASSERT_EQ(request.finish(rc, "test", StmtType::Select), SQL_SUCCESS)
        << (stmt.diag.records.empty() ? std::string_view()
                                      : CLI_errGetSqlstate(stmt.diag, stmt.diag.records[0]));
    ASSERT_TRUE(stmt.isCursorOpen());
  }

  void bindNumbers(SQLHSTMT handle, std::vector<SQLINTEGER>& numbers) {
    SQLHDESC ard = nullptr;
    SQLGetStmtAttr(handle, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr);
    ASSERT_EQ(SQLSetDescRec(ard, 1, SQL_C_SLONG, 0, 4, 0, 0, numbers.data(), nullptr, nullptr),
              SQL_SUCCESS);
    SQLSetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)numbers.size(), 0);
  }

  void makeTable() {
    run("DROP TABLE csmr_rows");
    run("CREATE TABLE csmr_rows (n INT)");
    std::string values = "INSERT INTO csmr_rows VALUES 1";
    for (int n = 2; n <= tableRows; ++n) values += ", " + std::to_string(n);
    run(values);
  }

  Env env;
  Dbc hdbc{env};
  cliDbc* dbc = nullptr;
};

TEST_F(FetchRequestTest, RowsetsFillTheirBuffersAndTheLastMarksItsMissingRows) {
  for (const std::string extra : {"", "CSMBufferSize=8;"}) {
    connect(extra);
    makeTable();
    Stmt handle(hdbc);
    cliStmt& stmt = statementOf(handle);
    open(stmt, "SELECT n FROM csmr_rows ORDER BY n");
    std::vector<SQLINTEGER> numbers(7);
    bindNumbers(handle, numbers);

    std::vector<SQLINTEGER> all;
    std::vector<uint16_t> status(7, 99);
    int64_t fetched = -1;
    SQLRETURN rc = SQL_SUCCESS;
    while ((rc = CLI_sqlFetch(stmt, {FetchType::Next}, 7, &fetched, status.data(), dbc->sqlcaConn,
                              stmt.diag)) == SQL_SUCCESS) {
      all.insert(all.end(), numbers.begin(), numbers.begin() + fetched);
      if (fetched < 7) {
        EXPECT_EQ(fetched, tableRows % 7);
        EXPECT_THAT(std::vector<uint16_t>(status.begin() + fetched, status.end()),
                    testing::Each(SQL_ROW_NOROW));
      }
    }
    EXPECT_EQ(rc, SQL_NO_DATA) << handle.message();
    EXPECT_EQ(fetched, 0);
    ASSERT_EQ(all.size(), size_t(tableRows)) << extra;
    for (int32_t n = 1; n <= tableRows; ++n) ASSERT_EQ(all[n - 1], n);
    EXPECT_TRUE(stmt.flState.has(cliStmtState::Fetched));
    EXPECT_EQ(
        CLI_sqlFetch(stmt, {FetchType::Next}, 7, &fetched, nullptr, dbc->sqlcaConn, stmt.diag),
        SQL_NO_DATA);
    SQLDisconnect(hdbc);
  }
}

TEST_F(FetchRequestTest, AStatementWithoutACursorHasNothingToFetch) {
  connect();
  Stmt handle(hdbc);
  cliStmt& stmt = statementOf(handle);
  int64_t fetched = -1;
  EXPECT_EQ(CLI_sqlFetch(stmt, {FetchType::Next}, 1, &fetched, nullptr, dbc->sqlcaConn, stmt.diag),
            SQL_ERROR);
  EXPECT_EQ(handle.sqlstate(), "24000");
  EXPECT_EQ(fetched, 0);
}

TEST_F(FetchRequestTest, TheLimitOnRowsEndsTheDataAndTheRowCountFollowsIt) {
  connect();
  makeTable();
  Stmt handle(hdbc);
  cliStmt& stmt = statementOf(handle);
  open(stmt, "SELECT n FROM csmr_rows ORDER BY n");
  csmSetMaxRows(*stmt.pCCB, 10);
  std::vector<SQLINTEGER> numbers(4);
  bindNumbers(handle, numbers);
  int64_t fetched = 0, total = 0;
  while (SQL_SUCCEEDED(
      CLI_sqlFetch(stmt, {FetchType::Next}, 4, &fetched, nullptr, dbc->sqlcaConn, stmt.diag))) {
    total += fetched;
  }
  EXPECT_EQ(total, 10);
  int64_t count = 0;
  EXPECT_EQ(CLI_sqlQueryRowCount(stmt, stmt.diag, count), SQL_SUCCESS);
  EXPECT_EQ(count, -1) << "a forward cursor does not scroll to learn it";
}

}  // namespace
}  // namespace zn8
