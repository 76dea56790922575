// Statement blocks: the options they start with, and how they are closed, reset and dropped.
#include "api/handle_table.h"
#include "capture/capture.h"
#include "csm/csm.h"
#include "descr/descr.h"
#include "diag/diag.h"
#include "exec/exec.h"
#include "exec/transaction.h"
#include "exec/upcalls.h"
#include "monitor/monitor.h"
#include "request/request.h"
#include "trace/trace.h"

namespace zn8 {

ExecUpcalls execUpcalls;

namespace {

constexpr int32_t reoptOnce = 3;
constexpr int32_t reoptAlways = 4;
constexpr int32_t closeDeferred = 2;  // CloseOpen: the close waits for the next open or the drop
constexpr int32_t deadlockSqlcode = -911;

// The packages that re-optimise have collections of their own.
void chooseCollection(cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  cliStmtOptions& options = stmt.stmtOptions;
  const bool reoptimises = options.iReopt == reoptOnce || options.iReopt == reoptAlways;
  const bool possible = !stmt.isInternal() && dbc.can(Capability::Reopt) && !options.fSqljPackage &&
                        options.iStaticMode != StaticMode::Match &&
                        dbc.options.szCurrentPackageSet == cliConnectOptions::defaultPackageSet;
  if (!reoptimises || !possible) options.iReopt = cliStmtOptions::reoptNone;
  stmt.pszCollection = CLI_optReoptCollection(dbc, options.iReopt);
}

void unbindColumns(cliStmt& stmt) { CLI_descrUnbindRecords(*stmt.pARD); }

void resetParameters(cliStmt& stmt) {
  stmt.cParams = 0;
  CLI_descrUnbindRecords(*stmt.pIPDExternal);
  CLI_descrUnbindRecords(*stmt.pAPD);
}

// With Patch2=80 a deadlock that the statement met is reported again, on the connection.
SQLRETURN reportDeadlock(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  const auto isDeadlock = [](const auto& record) {
    return nativeErrorOf(record) == deadlockSqlcode;
  };
  if (!dbc.patchFlags.has(Patch2::DeadlockOnUnbind) ||
      std::ranges::none_of(diag.records, isDeadlock)) {
    return SQL_SUCCESS;
  }
  CLI_errMergeDiags(dbc.diag, diag);
  return SQL_ERROR;
}

// Under autocommit the close of an application's statement ends the unit of work, unless the close
// itself carried the commit: a procedure's call too, whose close commits with its cursor's.
bool commitsOnClose(const cliStmt& stmt, bool closedOnServer) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  if (stmt.isInternal() || !dbc.options.fAutoCommit || dbc.fXaConHandle || dbc.fEnlisted ||
      dbc.flPatch1.has(Patch1::NoCommitOnClose)) {
    return false;
  }
  return (closedOnServer || stmt.flState.has(cliStmtState::Prepared)) &&
         dbc.pConHandle->unitOfWork != UnitOfWork::None &&
         stmt.sStmtType != StmtType::ClientResultSet;
}

// A procedure's result sets that the application hasn't reached go with the current one. With
// none waiting nothing is sent, and no reply is expected: an entry left waiting in the queue
// behind a close held for the next exchange would take that request's own reply.
SQLRETURN closeResultSets(cliStmt& stmt, cliDiagArea& diag) {
  const zn8UCinterface* uci = stmt.pDbcInfo->pConHandle.get();
  if (!uci || !csmProcedureResultSetsWait(*uci, stmt.sectionId)) return SQL_SUCCESS;
  Request request(*stmt.pDbcInfo, diag, &stmt);
  request.uci().section = &stmt.sectionId;
  request.expect(cliReplyKind::Release);
  return request.finish(csmCloseProcedureResultSets(request.uci()), "SQLCLIPR", stmt.sStmtType);
}

SQLRETURN closeOnServer(cliStmt& stmt, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  if (stmt.iLocatorsToFree > 0 &&
      dbc.options.stmtOptionFlags.has(ConnOption::FreeLocatorsOnFetch)) {
    if (const SQLRETURN rc = CLI_sqlFreeLocators(stmt, diag); failed(rc)) return rc;
  }
  if (!stmt.isCursorOpen()) {
    CLI_sqlForgetEndedCursor(stmt);
    return SQL_SUCCESS;
  }
  const SQLRETURN rc = CLI_sqlCloseQuery(stmt, diag);
  const bool isCall =
      stmt.sStmtType == StmtType::Call ||
      (stmt.sStmtType == StmtType::AnonymousBlock && dbc.can(Capability::AnonBlockAsCall));
  return !failed(rc) && isCall && failed(closeResultSets(stmt, diag)) ? SQL_ERROR : rc;
}

void closeLocally(cliStmt& stmt) {
  // A close on the server has mostly let go of the cursor, its records of values and its row
  // descriptor already (the block's detach).
  if (stmt.pCCB) {
    csmDropCursor(stmt);
    const auto& uci = stmt.pDbcInfo->pConHandle;
    if (stmt.pCCB != nullptr && uci) csmFreeCCB(*uci, *stmt.pCCB);
  }
  if (!stmt.dataInfoList.entries.empty() || !stmt.dataInfoList.readAtFetch.empty())
    stmt.dataInfoList.clear();
  stmt.flCursor.clear();
  stmt.flState.clear({cliStmtState::Fetched, cliStmtState::Executed});
  if (stmt.pResultDD) stmt.pResultDD.reset();
}

SQLRETURN close(cliStmt& stmt, bool dropping, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  // A statement of a lost connection can no longer be closed, but it can still be dropped.
  if (dbc.connState == ConnState::Lost && !dropping) {
    return fail(diag, Msg::CommunicationLinkFailure);
  }
  // A statement dropped while it waits for values given at execution gives them up first: the
  // unit of work that its prepare began then ends as any other.
  if (dropping && stmt.fNeedData) CLI_execEndDataAtExecution(stmt);
  if (stmt.isCursorOpen() && stmt.stmtOptions.iCloseOpen == closeDeferred && !dropping) {
    stmt.flState.clear({cliStmtState::Fetched, cliStmtState::Executed});
    return SQL_SUCCESS;
  }

  SQLRETURN rc = SQL_SUCCESS;
  if (dbc.isConnected()) {
    const bool wasOpen = stmt.isCursorOpen();
    rc = closeOnServer(stmt, diag);
    if (!failed(rc) && commitsOnClose(stmt, wasOpen)) {
      rc = worse(rc, CLI_miscEndTran(dbc, SQL_COMMIT, diag));
    }
  }
  if (!failed(rc)) closeLocally(stmt);
  return rc;
}

void release(cliStmt& stmt) {
  cliDbc& dbc = *stmt.pDbcInfo;
  // A sequence of values given at execution may hold the whole connection.
  if (stmt.fNeedData) CLI_execEndDataAtExecution(stmt);
  closeLocally(stmt);
  CLI_coReleaseStmtEntry(stmt);
  if (stmt.linked()) CLI_capUnlinkStatement(stmt);
  std::erase(dbc.pPendingFreeStmts, &stmt);
  dbc.replyQueue.detach(&stmt);
  if (stmt.Section > 0) CLI_csrFreeSection(stmt);
  csmDropCursor(stmt);
  CLI_descrReleaseStmt(stmt);
  std::erase(dbc.pPendingFreeStmts, &stmt);
  dbc.replyQueue.detach(&stmt);
  if (dbc.pChainStmt == &stmt) CLI_execForgetChain(stmt);
  CLI_execForgetHostLoad(stmt);
  if (stmt.isInternal()) {
    std::erase_if(dbc.internalStmts,
                  [address = &stmt](auto& held) { return held.get() == address; });
  } else {
    forgetLaneStatement(stmt);
    dbc.stmtSlots[slotOf(stmt.hStmt) - 1].reset();
  }
}

}  // namespace

void CLI_execReleaseLoadUtility(cliHostLoad& load) noexcept {
  if (cliStmt* utility = std::exchange(load.pZloadUtilityStmt, nullptr)) {
    cliDiagArea ignored;
    CLI_allocFreeStmt(*utility, FreeStmt::Drop, ignored);
  }
}

void CLI_execForgetHostLoad(cliStmt& stmt) noexcept {
  CLI_execReleaseLoadUtility(stmt.hostLoad);
  stmt.hostLoad = cliHostLoad{};
}

String CLI_optReoptCollection(const cliDbc& dbc, int32_t reopt) {
  if (reopt == reoptOnce) return "NULLIDR1";
  if (reopt == reoptAlways) return "NULLIDRA";
  return dbc.options.szCurrentPackageSet;
}

cliStmt* CLI_allocNewStmt(cliDbc& dbc) { return execUpcalls.newStatement(dbc); }

cliStmt& CLI_allocInternalStmt(cliDbc& dbc) { return execUpcalls.newInternalStatement(dbc); }

void CLI_execInitStmtOptions(cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  cliStmtOptions& options = stmt.stmtOptions;
  options = dbc.options.stmtDefaults;
  const bool multiConnect = cliGlobalCB.fMultiConnect;
  if (multiConnect || !dbc.can(Capability::HoldByDefault)) {
    options.stmtDefaultWord.clear(CursorAttr::WithHold);
  }
  if (multiConnect) options.iCloseOpen = 1;
  stmt.fAppStmt = !stmt.isInternal();
  chooseCollection(stmt);
}

SQLRETURN CLI_allocFreeStmt(cliStmt& stmt, FreeStmt option, cliDiagArea& diag) {
  SQLRETURN rc = SQL_SUCCESS;
  switch (option) {
    case FreeStmt::Close: return close(stmt, false, diag);
    case FreeStmt::CloseLocally: closeLocally(stmt); break;
    case FreeStmt::Unbind: unbindColumns(stmt); return reportDeadlock(stmt, diag);
    case FreeStmt::ResetParams: resetParameters(stmt); break;
    case FreeStmt::Drop: rc = close(stmt, true, diag); [[fallthrough]];
    case FreeStmt::DropLocally: release(stmt); break;
  }
  return rc;
}

SQLRETURN CLI_allocCacheStmt(cliStmt& stmt) {
  cliDbc& dbc = *stmt.pDbcInfo;
  const HandleValue handle = stmt.hStmt;
  // A free that fails leaves the handle valid: the statement stays, with the reason on it, to be
  // freed again. What a close that succeeds reports is left on the connection, since the
  // statement's own area goes with it.
  const SQLRETURN rc = close(stmt, true, stmt.diag);
  if (failed(rc)) return rc;
  CLI_errMergeDiags(dbc.diag, stmt.diag);
  release(stmt);
  if (dbc.cachedStmt == 0 && !dbc.patchFlags.has(Patch2::NoStatementCache)) {
    traceNote("Caching Statement Structure", 1);
    dbc.cachedStmt = handle;
  }
  return rc;
}

SQLRETURN closeCursor(cliStmt& stmt) {
  if (!stmt.isCursorOpen() && !stmt.flState.has(cliStmtState::ClosedByDriver)) {
    return fail(stmt.diag, Msg::InvalidCursorState);
  }
  stmt.flState.clear(cliStmtState::ClosedByDriver);
  return close(stmt, false, stmt.diag);
}

}  // namespace zn8
