// What the end of a unit of work, or of the session, does to cursors and statements.
#include "csm/csm.h"
#include "request/internal.h"
#include "request/upcalls.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// A reroute that will replay a unit of work which only read leaves finished cursors their rows.
bool cursorsSurviveReroute(cliDbc& dbc) {
  if (!dbc.flRerouteState.has(RerouteState::TransportReuse)) return false;
  // followTransactionState maintains both flags: a statement that does more than read clears the
  // first, and a reply to anything but a prepare or describe clears the second.
  const bool onlyRead = dbc.flRerouteState.has(RerouteState::ReadOnlyTxn) && dbc.fAtUowBoundary;
  return csmNoActiveCursors(*dbc.pConHandle) && (onlyRead || !dbc.fUowHasWork);
}

// Gives whether the cursors were only marked as closed.
bool endCursors(cliDbc& dbc, TransactionEnd end) {
  zn8UCinterface& uci = *dbc.pConHandle;
  // A commit gives false, and endStatement then decides by WithHold instead of by the mark.
  if (!end.rollback) {
    csmEndTransactionCursors(uci, CursorEvent::Commit);
    return false;
  }
  // Must be worked out first: cursorsSurviveReroute reads ReadOnlyTxn and fUowHasWork, which the
  // next two statements change.
  const bool marked = end.afterReroute && cursorsSurviveReroute(dbc);
  if (end.afterReroute) dbc.flRerouteState.assign(RerouteState::ReadOnlyTxn, marked);
  if (!dbc.replyQueue.isWaiting()) dbc.fUowHasWork = false;
  marked ? csmMarkAllCursorsClosed(uci) : csmEndTransactionCursors(uci, CursorEvent::Rollback);
  return marked;
}

bool preparedStatementsSurvive(const cliDbc& dbc, TransactionEnd end) {
  // A forced reset overrides both capabilities. Surviving a rollback is taken to cover a commit
  // too, but not the other way round.
  return !end.forceReset && (dbc.can(Capability::PreparedSurvivesRollback) ||
                             (!end.rollback && dbc.can(Capability::PreparedSurvivesCommit)));
}

// The next execution prepares the statement again.
void forgetPreparation(cliStmt& stmt) {
  const bool positioned =
      stmt.sStmtType == StmtType::UpdatePositioned || stmt.sStmtType == StmtType::DeletePositioned;
  // A static statement keeps its preparation, unless it is a positioned update or delete.
  if ((!stmt.fStaticStmt || positioned) && stmt.flState.has(cliStmtState::Prepared)) {
    stmt.flState.clear(cliStmtState::Prepared);
    stmt.flState.set(cliStmtState::DefPrep);
  }
  // With its cursor still open, a statement keeps these states.
  if (!stmt.isCursorOpen()) stmt.flState.clear({cliStmtState::Executed, cliStmtState::Fetched});
}

SQLRETURN endStatement(cliStmt& stmt, TransactionEnd end, bool cursorsMarked, cliDiagArea& diag) {
  if (cliGlobalCB.fMultiConnect && isSharedQuery(stmt.sStmtSubType)) return SQL_SUCCESS;
  SQLRETURN rc = SQL_SUCCESS;
  if (stmt.sStmtType == StmtType::Select || runsAsCall(stmt)) {
    stmt.iLocatorsToFree = 0;
    // After a rollback only cursors that endCursors marked survive; after a commit, only those
    // opened WithHold.
    const bool survives =
        end.rollback ? cursorsMarked : stmt.stmtOptions.flOpenCursorAttrs.has(CursorAttr::WithHold);
    if (!survives && stmt.fCloseAtTxnEnd) {
      rc = requestUpcalls.freeStatement(stmt, FreeStmt::CloseLocally, diag);
    }
  }
  // Comes after the close, because forgetPreparation asks whether the cursor is still open.
  if (!preparedStatementsSurvive(*stmt.pDbcInfo, end)) forgetPreparation(stmt);
  return rc;
}

bool reportsFailure(const cliDiagArea& diag) {
  if (diag.records.empty()) return false;
  // Only the first record counts: by the sign of its sqlcode if it carries a condition, otherwise
  // by its warning flag.
  const cliDiagRecord& first = diag.records[0];
  return first.condition ? first.condition->ca.sqlcode < 0 : !first.fWarning;
}

}  // namespace

SQLRETURN CLI_utlEndTransaction(cliDbc& dbc, TransactionEnd end, cliDiagArea& diag) {
  // endCursors runs only if both conditions before it hold. Otherwise `marked` is false, and a
  // rollback treats no cursor as surviving.
  const bool marked = end.processCursors && dbc.fCloseAtTxnEnd && endCursors(dbc, end);
  SQLRETURN rc = SQL_SUCCESS;
  for (const auto* statements : {&dbc.stmtSlots, &dbc.internalStmts}) {
    for (const Owned<cliStmt>& stmt : *statements) {
      // Empty slots are passed over. A failure doesn't stop the loop, so the other statements are
      // still ended and the worst code is returned.
      if (stmt) rc = worse(rc, endStatement(*stmt, end, marked, diag));
    }
  }
  // After a reroute the flag stays as endCursors left it, which clears it only while no reply is
  // awaited.
  if (!end.afterReroute) dbc.fUowHasWork = false;
  if (isTracing()) traceTransactionTime();
  return rc;
}

SQLRETURN CLI_sqlTerminateReply(cliDbc& dbc, cliDiagArea& diag) {
  dbc.connState = ConnState::Lost;
  traceNote("TERMINATE REPLY RECEIVED", 1);
  if (dbc.pConHandle) {
    zn8UCinterface& uci = *dbc.pConHandle;
    uci.request.clear();
    uci.replyInfo.clear();
    uci.section = nullptr;  // so that no CALL keeps its result sets
    csmEndTransactionCursors(uci, CursorEvent::Rollback);
  }
  dbc.replyQueue.reset();
  // A failure already recorded first is kept as the cause; an empty area, or one that starts with
  // a warning, gets the link failure.
  return reportsFailure(diag) ? SQLRETURN{SQL_ERROR} : fail(diag, Msg::CommunicationLinkFailure);
}

}  // namespace zn8
