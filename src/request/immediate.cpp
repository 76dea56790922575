// Statements that are prepared and executed in one request: execute immediate, and SET statements.
#include "blocks/text.h"
#include "request/statement.h"

namespace zn8 {
namespace {

constexpr std::string_view immediateModule = "SQLCLIEI";

// Of the cursor attributes only those that choose how concurrent changes are met reach an insert.
cliRequestOptions immediateOptionsOf(const cliStmt& stmt) {
  cliRequestOptions options = requestOptionsOf(stmt);
  if (stmt.sStmtType == StmtType::Insert) {
    options.cursorAttributes = options.cursorAttributes & CursorAttr::CurrentlyCommitted;
  }
  return options;
}

// The shared section has no slot of the statement's own.
SQLRETURN takeSharedSection(cliStmt& stmt, cliDiagArea& diag) {
  if (stmt.Section > 0) CLI_csrFreeSection(stmt);
  return CLI_csrMakePackageName(stmt, diag);
}

// A captured statement runs as an execute of its static section (`captured`); any other in the
// shared one. `runDynamically` tells that a statement of the static path runs dynamically.
SQLRETURN chooseSection(cliStmt& stmt, bool& runDynamically, bool& captured, cliDiagArea& diag) {
  if (stmt.Section > 0) CLI_csrFreeSection(stmt);
  if (!stmt.fStaticStmt && takesStaticPath(stmt)) {
    if (const SQLRETURN rc = CLI_sqlCheckStaticExecution(stmt, runDynamically, diag); failed(rc)) {
      return rc;
    }
    captured = stmt.Section > 0 && !runDynamically;
  }
  if (stmt.Section > 0 && !runDynamically) {
    stmt.flState.set(cliStmtState::StmtMatched);
    return SQL_SUCCESS;
  }
  return CLI_csrMakePackageName(stmt, diag);
}

}  // namespace

SQLRETURN CLI_sqlExecuteImmediate(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (!dbc.pConHandle) return fail(diag, Msg::ConnectionClosed);
  if (stmt.linked()) requestUpcalls.unlinkCapture(stmt);  // the text may be another
  stmt.pszReplacementSql.clear();
  stmt.coCaptureUse.reset();
  const cliRequestOptions options = immediateOptionsOf(stmt);
  bool runDynamically = false;
  bool captured = false;
  if (const SQLRETURN rc = chooseSection(stmt, runDynamically, captured, diag); failed(rc)) {
    return rc;
  }
  if (const SQLRETURN rc = CLI_sqlSendPendingSettings(stmt, diag); failed(rc)) return rc;
  // A captured statement is bound in its section: only its execution goes to the server.
  if (captured) return CLI_sqlExecute(stmt, diag);
  if (!CLI_sqlCountCompoundMember(dbc)) return fail(diag, Msg::FunctionSequenceError);
  if (stmt.sStmtType != StmtType::SetCurrentQueryOpt) {
    if (const SQLRETURN rc = CLI_sqlBringOptimizationUpToDate(stmt, diag); failed(rc)) return rc;
  }

  Request request(dbc, diag, &stmt);
  zn8UCinterface& uci = request.uci();
  setSentText(uci, stmt, runDynamically);
  request.expect(cliReplyKind::Execute);
  if (stmt.fAppStmt && dbc.options.fAutoCommit && stmt.sStmtType != StmtType::Call &&
      !dbc.fCompoundOpen) {
    request.endUnitOfWork();
  }
  request.endChainUnless(
      {ChainReason::Application, ChainReason::Compound, ChainReason::SessionSettings});
  stmt.flState.clear(cliStmtState::Executed);
  const SQLRETURN rc =
      request.finish(drdaExecuteImmediate(uci, options), immediateModule, stmt.sStmtType);
  if (!failed(rc)) {
    stmt.flState.set(cliStmtState::Executed);
    recordInCaptures(stmt, CaptureStage::Execute);
  }
  return noDataAsWarning(stmt, rc);
}

SQLRETURN CLI_sqlExecuteSet(cliStmt& stmt, bool startChain, cliDiagArea& diag, bool expectReply) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (!dbc.pConHandle) return fail(diag, Msg::ConnectionClosed);
  if (const SQLRETURN rc = takeSharedSection(stmt, diag); failed(rc)) return rc;

  if (startChain && !dbc.pConHandle->request.has(RequestFlag::Chain)) {
    CLI_sqlOpenChain(dbc, ChainReason::SetAtConnect);
  }
  Request request(dbc, diag, &stmt);
  zn8UCinterface& uci = request.uci();
  uci.statementText = stmt.pszSqlStmt;
  uci.statementPage = uint16_t(sqlTextPage(stmt));
  if (expectReply) {
    request.expect(cliReplyKind::Execute);
    uci.request.set(RequestFlag::ReportSet);
  }
  stmt.flState.clear(cliStmtState::Executed);
  const SQLRETURN rc = request.finish(drdaSet(uci), immediateModule, stmt.sStmtType);
  if (!failed(rc)) stmt.flState.set(cliStmtState::Executed);
  return rc;
}

}  // namespace zn8
