// SQLMoreResults: the next result set of a CALL on the same statement.
#include "api/frame.h"
#include "api/handles.h"
#include "diag/diag.h"
#include "exec/call.h"
#include "exec/internal.h"
#include "request/internal.h"
#include "request/request.h"

namespace zn8 {
namespace {

const StateCheck<cliStmt> noCompoundOpen{
    [](const cliStmt& stmt) {
      return !stmt.pDbcInfo->fCompoundOpen || stmt.pDbcInfo->pEnvInfo->sAppType == AppType::AdoNet;
    },
    Msg::FunctionSequenceError};

// Under autocommit the close of a result set would end the unit of work and take the procedure's
// other result sets with it: it waits until the last one is closed.
SQLRETURN closeCallResult(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (!dbc.options.fAutoCommit) return CLI_sqlCloseQuery(stmt, diag);
  if (CLI_stpCountResultSets(stmt) == 0) return CLI_allocFreeStmt(stmt, FreeStmt::Close, diag);
  dbc.options.fAutoCommit = false;
  return CLI_sqlCloseQuery(stmt, diag);
}

void forgetResult(cliStmt& stmt) {
  stmt.flState.clear({cliStmtState::Executed, cliStmtState::Fetched});
  stmt.pResultDD.reset();
}

SQLRETURN moreResults(cliStmt& stmt) {
  cliDbc& dbc = *stmt.pDbcInfo;
  cliDiagArea& diag = stmt.diag;
  const bool autoCommit = dbc.options.fAutoCommit;
  SQLRETURN rc = SQL_SUCCESS;
  if (runsAsCall(stmt)) {
    rc = closeCallResult(stmt, diag);
    if (SQL_SUCCEEDED(rc)) {
      const SQLRETURN next = CLI_stpTakeNextResultSet(stmt, diag);
      if (next == SQL_NO_DATA) {
        forgetResult(stmt);
        // A warning of the close does not outlast the last result set.
        rc = SQL_NO_DATA;
      } else {
        rc = worse(rc, next);
      }
    }
  } else {
    rc = CLI_allocFreeStmt(stmt, FreeStmt::Close, diag);
    if (SQL_SUCCEEDED(rc)) rc = rc == SQL_SUCCESS_WITH_INFO ? SQL_SUCCESS_WITH_INFO : SQL_NO_DATA;
  }
  dbc.options.fAutoCommit = autoCommit;
  return rc;
}

}  // namespace

}  // namespace zn8

using namespace zn8;

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT hStmt) {
  return onStatement(
      {Api::MoreResults,
       {Check::sessionAlive, Check::noOpenChain, Check::noDataNeeded, noCompoundOpen},
       Trait::Monitored},
      hStmt, [&](TraceArgs& t) { t.handle("hStmt", hStmt); },
      [](cliStmt& stmt) { return moreResults(stmt); });
}
