// A driver connection to the real server, with the requests of prepare and open made directly,
// for tests of the requests that follow them.
#pragma once

#include <gmock/gmock.h>

#include "api/handle_table.h"
#include "csm/csm.h"
#include "diag/diag.h"
#include "exec/exec.h"
#include "request/request.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace zn8 {

using test::Dbc;
using test::Derby;
using test::Env;
using test::Stmt;

// Brings a statement to the state in which a test's own request starts, by building Request
// objects directly instead of calling the ODBC functions. connect comes first, because it sets the
// dbc pointer that the other requests go through. makeTable then fills csmr_rows with the numbers
// from 1 to tableRows, and prepare or open readies a statement on it.
inline constexpr int32_t tableRows = 1000;

class DriverConnection : public testing::Test {
 protected:
  // The extra keywords go in front of the common connection string, so they must end with their
  // own semicolon, as in "CSMBufferSize=8;".
  void connect(const std::string& extra = "") {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    ASSERT_EQ(test::driverConnect(hdbc, extra + Derby::shared().connectionString()), SQL_SUCCESS)
        << hdbc.message();
    dbc = findConnection(connectionNumber(SQL_HANDLE_DBC, hdbc));
    ASSERT_TRUE(dbc);
  }

  // The handle must belong to this connection: the result of the lookup is dereferenced at once.
  cliStmt& statementOf(SQLHSTMT handle) { return *CLI_dstLookupStmt(*dbc, valueOf(handle)); }

  // Runs a statement that returns no rows, straight through the protocol layer.
  void run(std::string_view sql) {
    // No statement is passed, so diagnostics go to the connection's own area.
    Request request(*dbc, dbc->diag);
    request.expect(cliReplyKind::Execute);
    request.uci().statementText = sql;
    request.finish(drdaExecuteImmediate(request.uci()), "test", StmtType::Undefined);
  }

  // Prepares and opens a query on the statement, as the open request will.
  // Prepares without asking for descriptions.
  void prepare(cliStmt& stmt, const std::string& sql, StmtType type, bool chain) {
    // The type is set before the section is taken, because CLI_csrAllocSection chooses differently
    // for a positioned statement.
    stmt.sStmtType = type;
    stmt.pszSqlStmt.assign(sql.begin(), sql.end());
    ASSERT_EQ(CLI_csrAllocSection(stmt, stmt.diag), SQL_SUCCESS);
    Request request(*dbc, stmt.diag, &stmt);
    zn8UCinterface& uci = request.uci();
    uci.statementText = sql;
    uci.request.assign(RequestFlag::Chain, chain);
    request.expect(cliReplyKind::Prepare);
    ASSERT_EQ(request.finish(drdaPrepare(uci), "test", type), SQL_SUCCESS);
    stmt.flState.set(cliStmtState::Prepared);
  }

  void open(cliStmt& stmt, const std::string& sql) {
    stmt.sStmtType = StmtType::Select;
    stmt.pszSqlStmt.assign(sql.begin(), sql.end());
    ASSERT_EQ(CLI_csrAllocSection(stmt, stmt.diag), SQL_SUCCESS);
    Request request(*dbc, stmt.diag, &stmt);
    zn8UCinterface& uci = request.uci();
    uci.statementText = sql;
    // The chain flag is on for the prepare and off for the open, so that the open ends the chain.
    // Both replies are announced in the order of their requests, and the one finish below settles
    // them together.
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
    // The descriptor keeps the address of the vector's storage, so the vector must neither grow
    // nor go away while rows are fetched into it.
    ASSERT_EQ(SQLSetDescRec(ard, 1, SQL_C_SLONG, 0, 4, 0, 0, numbers.data(), nullptr, nullptr),
              SQL_SUCCESS);
    SQLSetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)numbers.size(), 0);
  }

  void makeTable() {
    // run drops the result of finish, so a table that does not exist yet does not stop the setup
    // here.
    run("DROP TABLE csmr_rows");
    run("CREATE TABLE csmr_rows (n INT)");
    std::string values = "INSERT INTO csmr_rows VALUES 1";
    for (int n = 2; n <= tableRows; ++n) values += ", " + std::to_string(n);
    run(values);
  }

  // The order matters: hdbc is built from env, and is destroyed before it.
  Env env;
  Dbc hdbc{env};
  cliDbc* dbc = nullptr;
};

}  // namespace zn8
