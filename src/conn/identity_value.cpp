// The identity queries that end a chain of buffered inserts. Their value is not kept: what they
// are for is the conditions that the server held back about the inserts, which come with them.
#include "conn/session.h"
#include "diag/diag.h"
#include "exec/exec.h"
#include "fetch/fetch.h"
#include "request/request.h"

namespace zn8 {
namespace {

constexpr uint16_t identitySection = 13;
constexpr size_t longestIdentity = 2048;
// Where a condition counts the rows that were inserted.
constexpr size_t rowsFigure = 2;

std::string_view identityQuery(const cliDbc& dbc) {
  if (dbc.serverIs(ServerType::Host)) return "SELECT IDENTITY_VAL_LOCAL() from sysjvq.sysdummy1 ";
  if (dbc.serverIs(ServerType::Velmoran)) return "SELECT COUNT(*) FROM sysmaster:sysdual ";
  return "VALUES IDENTITY_VAL_LOCAL() ";
}

}  // namespace

SQLRETURN CLI_csiGetIdentityValStatic(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  CLI_errClearDiags(dbc.diag);
  String value;
  SQLRETURN rc;
  {
    SessionStatement statement(dbc);
    rc = statement.selectText(identitySection, longestIdentity, value, dbc.diag);
  }
  for (const cliDiagRecord& record : dbc.diag.records) {
    if (!record.condition || record.condition->ca.sqlcode == 0) continue;
    CLI_errPostSqlca(record.condition->ca, diag);
    stmt.iRowCount = record.condition->ca.sqlerrd[rowsFigure];
  }
  return rc;
}

SQLRETURN CLI_csiGetIdentityVal(cliDbc& dbc, cliDiagArea& diag) {
  SessionStatement statement(dbc);
  cliStmt& stmt = statement.stmt();
  stmt.sStmtType = StmtType::Select;
  SQLRETURN rc = CLI_execExecDirect(stmt, identityQuery(dbc), diag);
  if (!failed(rc)) rc = CLI_retrFetchBlock(stmt, diag);
  if (SQL_SUCCEEDED(rc)) {
    SQLLEN length = 0;
    rc = CLI_getdataGetData(stmt, 1, {.cType = SQL_C_CHAR, .length = &length}, false);
    // Only the length was asked for, so a value is always cut.
    if (rc == SQL_SUCCESS_WITH_INFO) rc = SQL_SUCCESS;
  }
  return worse(rc, CLI_allocFreeStmt(stmt, FreeStmt::Close, diag));
}

}  // namespace zn8
