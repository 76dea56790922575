// A CALL: the name it sends, the section it runs in, and what follows it: its return value, the
// first of its result sets, and the commit after it.
#include <cstring>

#include "api/handle_table.h"
#include "blocks/handles.h"
#include "csm/csm.h"
#include "diag/diag.h"
#include "exec/call.h"
#include "exec/exec.h"
#include "exec/internal.h"
#include "exec/procedure_cache.h"
#include "platform/text.h"
#include "request/internal.h"
#include "request/request.h"
#include "scan/scan.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// The return value goes to the first parameter only when it is bound to take an integer.
void storeReturnValue(cliStmt& stmt) {
  if (!stmt.fReturnMarker) {
    traceNote("return", stmt.stmtOptions.iCallReturn);
    return;
  }
  const cliDescriptor& apd = *stmt.pAPD;
  if (apd.app.size() < 2 || apd.app[1].CType != CLI_CTYPE_INDEX::Long) return;
  const BoundValue value =
      apd.addressesOf(apd.app[1], size_t(std::max<int64_t>(stmt.iCurrentParamRow, 0)));
  if (!value.data) return;
  const int32_t returned = stmt.stmtOptions.iCallReturn;
  std::memcpy(value.data, &returned, sizeof returned);
  const SQLLEN length = sizeof returned;
  const SQLLEN notNull = 0;
  if (value.octetLength) std::memcpy(value.octetLength, &length, sizeof length);
  if (value.indicator && value.indicator != value.octetLength) {
    std::memcpy(value.indicator, &notNull, sizeof notNull);
  }
}

// The interface as the cursor manager needs it to find the result sets of a CALL.
class ResultSetLookup {
 public:
  ResultSetLookup(zn8UCinterface& uci, const cliSectionId& call)
      : uci_(uci),
        section_(std::exchange(uci_.section, &call)),
        cursor_(std::exchange(uci_.pCsrMgrCB, nullptr)) {}
  ~ResultSetLookup() {
    uci_.section = section_;
    uci_.pCsrMgrCB = cursor_;
  }
  ResultSetLookup(const ResultSetLookup&) = delete;
  ResultSetLookup& operator=(const ResultSetLookup&) = delete;

  zn8UCinterface& uci() { return uci_; }

 private:
  zn8UCinterface& uci_;
  const cliSectionId* section_;
  CCB* cursor_;
};

// The result sets of a CALL request wait under a section of the statement's own, so that another
// statement's CALL in the same section of the driver's package does not take them.
void rekeyResultSets(cliStmt& stmt) {
  zn8UCinterface* uci = stmt.pDbcInfo->pConHandle.get();
  if (!uci) return;
  constexpr uint32_t firstSection = 0xFFFE;
  constexpr uint16_t inPlaceOfZero = 0xFFFF;
  const auto slot = static_cast<uint32_t>(slotOf(stmt.hStmt));
  auto number = static_cast<uint16_t>(firstSection - (slot - 1));
  if (number == 0) number = inPlaceOfZero;
  {
    ResultSetLookup lookup(*uci, stmt.sectionId);
    csmRekeyProcedureResultSets(lookup.uci(), number);
  }
  stmt.sectionId.number = number;
  stmt.sResultSetSection = number;
}

}  // namespace

SQLRETURN CLI_stpRescanCallAsEscape(cliStmt& stmt, cliDiagArea& diag) {
  stmt.fCallAsExecute = false;
  if (stmt.Section > 0) CLI_csrFreeSection(stmt);
  std::string_view text = stmt.pszSqlStmt;
  const bool semicolon = text.ends_with(';');
  if (semicolon) text.remove_suffix(1);
  const String escape = concat("{", text, "}", semicolon ? ";" : "");
  ScanResult result;
  const SQLRETURN rc =
      CLI_scnScanStatement(*stmt.pDbcInfo, &stmt, escape, sqlTextPage(stmt), true, result, diag);
  if (failed(rc)) return rc;
  stmt.pszSqlStmt = std::move(result.text);
  stmt.fRescanCall = false;
  return rc;
}

SQLRETURN CLI_stpCallByName(cliStmt& stmt, cliDiagArea& diag) {
  // The request drops the description of the last result before anything else it does, and so
  // before the scan, which reads it; without a connection it does nothing at all.
  if (stmt.fRescanCall && stmt.pDbcInfo->pConHandle) {
    stmt.pResultDD.reset();
    if (const SQLRETURN rc = CLI_stpRescanCallAsEscape(stmt, diag); failed(rc)) return rc;
  }
  return CLI_sqlExecuteCall(stmt, diag);
}

SQLRETURN CLI_stpTakeResultSet(const cliSectionId& call, cliStmt& stmt, cliDiagArea& diag) {
  if (!stmt.pDbcInfo->pConHandle) return fail(diag, Msg::ConnectionClosed);
  ResultSetLookup lookup(*stmt.pDbcInfo->pConHandle, call);
  zn8UCinterface& uci = lookup.uci();
  const Zrc rc = csmNextProcedureResultSet(uci);
  if (isEndOfData(rc)) return SQL_NO_DATA;
  if (failed(rc) || !uci.pCsrMgrCB) return fail(diag, Msg::UnexpectedFailure);
  CCB& ccb = *uci.pCsrMgrCB;
  cliStmtOptions& options = stmt.stmtOptions;
  csmSetCursorOwner(ccb, stmt);
  options.flOpenCursorAttrs = CLI_scrolSetCursorAttrs(
      cursorKindOf(options).word | options.stmtDefaultWord, ccb.bfAttributes, false);
  // A procedure's result set is the server's cursor, whatever the application's CALL asked for;
  // the execute says so. A catalog function's answer is the function's to tell of.
  if (!stmt.fOwnCall && opensAnotherCursor(stmt, options.flOpenCursorAttrs))
    stmt.fOptionChanged = true;
  if (!ccb.bfAttributes.has(CursorAttr::ProgressiveLobs)) options.fLobCacheAllowed = false;
  if (options.fZn8NoBindOut) csmSetNoBindOut(ccb);
  csmSetMaxRows(ccb, options.ulMaxRows);
  ccb.iBlockForNRows = static_cast<uint32_t>(std::max(options.iBlockForNRows, 0));
  stmt.flState.set(cliStmtState::Executed);
  stmt.flState.clear(cliStmtState::Fetched);
  return SQL_SUCCESS;
}

SQLRETURN CLI_stpTakeNextResultSet(cliStmt& stmt, cliDiagArea& diag) {
  return CLI_stpTakeResultSet(stmt.sectionId, stmt, diag);
}

int64_t CLI_stpCountResultSets(cliStmt& stmt) {
  if (!stmt.pDbcInfo->pConHandle) return 0;
  ResultSetLookup lookup(*stmt.pDbcInfo->pConHandle, stmt.sectionId);
  return csmCountProcedureResultSets(lookup.uci());
}

SQLRETURN CLI_stpCallComplete(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  storeReturnValue(stmt);
  if (!stmt.fCallAsExecute && !stmt.fStaticStmt) rekeyResultSets(stmt);
  SQLRETURN rc = SQL_SUCCESS;
  if (!stmt.isCursorOpen()) {
    rc = CLI_stpTakeNextResultSet(stmt, diag);
    if (rc == SQL_NO_DATA) rc = SQL_SUCCESS;
    if (failed(rc)) return rc;
  }
  // A procedure that leaves no result set open ends its unit of work as any other statement does;
  // with one open, the commit would close it.
  // Nor is it committed where the driver leaves commits to others, or the server ended it.
  stmt.fServerEndedUow = dbc.pConHandle && dbc.pConHandle->replyInfo.any(
                                               {ReplyInfo::Committed, ReplyInfo::RolledBack});
  // Whether the next of the server's catalog calls may take the commit along with it.
  if (stmt.fOwnCall && stmt.isCursorOpen() && stmt.pCCB && dbc.pConHandle) {
    drdaNoteCatalogResultSetsHeld(*dbc.pConHandle,
                                  stmt.pCCB->bfAttributes.has(CursorAttr::WithHold));
  }
  // The commit of autocommit that rode with the driver's own CALL came after all its rows.
  // Whether the rows ended within its reply is asked at the close.
  const bool committed = stmt.fOwnCall && stmt.isCursorOpen() && stmt.pCCB &&
                         dbc.options.fAutoCommit && !unitOfWorkOpen(dbc);
  stmt.callCommit = committed ? cliStmt::CallCommit::IfRowsEnded : cliStmt::CallCommit::None;
  if (committed) {
    stmt.pCallCCB = stmt.pCCB;
    stmt.iCallNextBuffer = stmt.pCCB->receivedData.nextNumber();
  }
  const bool commitsSuppressed = dbc.fXaConHandle || dbc.fEnlisted;
  if (dbc.options.fAutoCommit && !stmt.isCursorOpen() && dbc.fAutoCommitAfterProc &&
      stmt.fAppStmt && !commitsSuppressed && !stmt.fServerEndedUow) {
    if (const SQLRETURN committed = CLI_sqlCommit(dbc, diag); failed(committed)) return committed;
  }
  // What the server said of a dynamic CALL's parameters saves a description the next time.
  if (!stmt.fDescFromCache && !stmt.fReturnMarker && stmt.fCallAsExecute) {
    if (const SQLRETURN cached = CLI_stpCacheProc(stmt, false, diag); failed(cached)) return cached;
  }
  return rc;
}

SQLRETURN CLI_stpAfterCall(cliStmt& stmt, cliDiagArea& diag, SQLRETURN rc) {
  if (!(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) || stmt.fCallArrayLoop) return rc;
  if (stmt.pDbcInfo->pChainStmt) return rc;
  const SQLRETURN completed = CLI_stpCallComplete(stmt, diag);
  if (completed == SQL_ERROR) return SQL_ERROR;
  return completed == SQL_SUCCESS ? rc : completed;
}

}  // namespace zn8
