// The completion callback: gives each reply to the request that waits for it.
#include <algorithm>
#include <new>

#include "csm/csm.h"
#include "platform/log/log.h"
#include "platform/sqlcode.h"
#include "request/internal.h"
#include "request/upcalls.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr Flags<cliReplyKind> endingKinds{cliReplyKind::Commit, cliReplyKind::Rollback,
                                          cliReplyKind::EndUnitOfWork};
constexpr Flags<ReplyInfo> unitOfWorkEnded{ReplyInfo::Committed, ReplyInfo::RolledBack};

Reply takeNextEntry(zn8UCinterface& uci) {
  cliDbc& dbc = *uci.owner;
  const cliReplyEntry entry = dbc.replyQueue.next();
  if (dbc.replyQueue.isWaiting() && entry.ulKind != cliReplyKind::Fetch &&
      entry.ulKind != cliReplyKind::Release) {
    dbc.replyQueue.advance();
  }
  return {uci, dbc, entry.pStmt, entry.ulKind, uci.pSqlca ? *uci.pSqlca : dbc.sqlcaConn};
}

// Whether the server committed as it sent a query's last rows, which are still to be fetched.
bool committedAtEndOfData(const Reply& reply) {
  const cliStmt* stmt = reply.stmt;
  return stmt && reply.uci.replyInfo.has(ReplyInfo::Committed) &&
         reply.is({cliReplyKind::Execute, cliReplyKind::Open, cliReplyKind::Fetch}) &&
         (stmt->sStmtType == StmtType::Select || stmt->sStmtType == StmtType::Call) &&
         !isScrollable(*stmt) && stmt->fAppStmt && reply.dbc.options.fAutoCommit &&
         stmt->stmtOptions.sCommitOnEof == SQL_TRUE;
}

SQLRETURN followCommit(const Reply& reply) {
  cliDbc& dbc = reply.dbc;
  traceNote("COMMIT REPLY RECEIVED", 1);
  // A commit ends the unit of work's savepoints, the internal one too: a later rollback must not
  // go back to it.
  dbc.fSavepointSet = false;
  if (!reply.stmt || !committedAtEndOfData(reply))
    return CLI_utlEndTransaction(dbc, {}, requestDiag(dbc));

  cliStmt& stmt = *reply.stmt;
  stmt.fCommitOnEofHandled = true;
  if (stmt.sStmtType == StmtType::Select) stmt.fCommitWithReply = true;
  const Flags<CursorAttr> attributes =
      stmt.isCursorOpen() ? stmt.stmtOptions.flOpenCursorAttrs : stmt.stmtOptions.stmtDefaultWord;
  dbc.fCloseAtTxnEnd = stmt.fCloseAtTxnEnd = attributes.has(CursorAttr::WithHold);
  const SQLRETURN rc = CLI_utlEndTransaction(dbc, {}, requestDiag(dbc));
  dbc.fCloseAtTxnEnd = stmt.fCloseAtTxnEnd = true;
  return rc;
}

SQLRETURN followRollback(const Reply& reply) {
  cliDbc& dbc = reply.dbc;
  traceNote("ROLLBACK REPLY RECEIEVED", 1);
  dbc.fSavepointSet = false;
  dbc.fRestartSavepoint = dbc.fRetainCursorsOnRollback && reply.kind != cliReplyKind::Commit;
  const bool rerouted = reply.ca.sqlcode == Sqlcode::rerouted;
  return CLI_utlEndTransaction(
      dbc, {.rollback = true, .forceReset = rerouted, .afterReroute = rerouted}, requestDiag(dbc));
}

void followUnitOfWork(Reply& reply) {
  cliDbc& dbc = reply.dbc;
  const bool rerouted = reply.ca.sqlcode == Sqlcode::rerouted;
  if (!rerouted && reply.is(endingKinds)) {
    dbc.flRerouteState.clear(RerouteState::ReadOnlyTxn);
    dbc.fAtUowBoundary = true;
  }
  if (rerouted) dbc.fReapplyPending = dbc.fSessionRestartPending = true;
  if (!reply.uci.replyInfo.any(unitOfWorkEnded)) return;

  const bool rolledBack = reply.uci.replyInfo.has(ReplyInfo::RolledBack);
  if (failed(rolledBack ? followRollback(reply) : followCommit(reply))) {
    dbc.flReplyStatus.set(ReplyStatus::Error);
  }
  if (!rerouted) {
    dbc.flReapply.clear();
    dbc.fReapplyPending = false;
  }

  // A warning must not pass for a commit either.
  if (rolledBack && reply.is({cliReplyKind::Commit, cliReplyKind::EndUnitOfWork}) &&
      reply.ca.sqlcode >= 0) {
    constexpr std::string_view reason =
        "A COMMIT was requested, but a ROLLBACK occurred and the server failed to indicate why.";
    traceNote("Transaction ERROR", reason);
    sqlzSqlcodeToSqlca(reply.ca, "sqlclicm", Sqlcode::commitFailed, {"unknown"});
    reply.uci.replyInfo.set(ReplyInfo::HasSqlca);
  }
}

// Decides whether an SQLCA that is no error has anything to report.
void classify(Reply& reply) {
  const int32_t sqlcode = reply.ca.sqlcode;
  if (sqlcode == Sqlcode::success) reply.uci.diagnostics.reset();
  if (sqlcode == Sqlcode::noData) {
    if (reply.kind != cliReplyKind::Fetch) reply.dbc.flReplyStatus.set(ReplyStatus::NoData);
    reply.toPost = reply.kind == cliReplyKind::Execute;
  } else {
    reply.toPost =
        (sqlcode > 0 || reply.ca.sqlwarn[0] == warningFlag) && !reply.dbc.fIgnoreWarnings;
  }
}

// The conditions of a query's rows wait for the fetch that delivers those rows, which reports each
// with its row; the SQLCA that announced them has nothing more to say.
bool leaveConditionsToRows(Reply& reply) {
  std::shared_ptr<zn8UCdiagnosticsInfo>& info = reply.uci.diagnostics;
  if (!reply.stmt || !info || !reply.is({cliReplyKind::Open, cliReplyKind::Fetch})) return false;
  if (!reply.hasSqlca() || reply.ca.sqlcode < 0) return false;
  const bool ofRows = std::ranges::all_of(info->elements, [](const auto& e) { return e.row > 0; });
  if (!ofRows || !csmKeepRowConditions(reply.uci, info)) return false;
  info.reset();
  return true;
}

// A close that finds its cursor gone has what it asked for: the server had closed the cursor, or
// dropped its section, before it. A close held for the next request so leaves that request's
// outcome alone, as a close made at once succeeds.
bool findsCursorGone(const Reply& reply) {
  return reply.kind == cliReplyKind::Close && reply.hasSqlca() &&
         (reply.ca.sqlcode == Sqlcode::cursorNotOpen ||
          reply.ca.sqlcode == Sqlcode::cursorNotPrepared);
}

void process(Reply& reply) {
  if (findsCursorGone(reply)) {
    reply.ca = emptySqlca();
    reply.uci.replyInfo.clear(ReplyInfo::HasSqlca);
  }
  const bool conditionsOfRows = leaveConditionsToRows(reply);
  if (reply.stmt && reply.kind == cliReplyKind::Prepare) {
    reply.stmt->fPrepareRefused = reply.hasSqlca() && reply.ca.sqlcode < 0;
  }
  followUnitOfWork(reply);
  if (reply.hasSqlca() && reply.ca.sqlcode < 0) {
    if (reply.stmt && reply.kind == cliReplyKind::Prepare) {
      reply.stmt->iResultSetSize = cliStmt::unknownCount;
    }
    return postReply(reply);
  }
  if (reply.hasSqlca()) classify(reply);
  if (conditionsOfRows) reply.toPost = false;
  if (reply.stmt) {
    if (reply.hasSqlca()) takeFigures(reply);
    updateStatement(reply);
  }
  if (reply.toPost) postReply(reply);
}

// A close that succeeded with nothing to report, as most do, which leaves no description behind:
// each step of `process` but the unit of work's state would come out plain for it.
bool closedPlainly(const Reply& reply) {
  constexpr Flags<ReplyInfo> plain{ReplyInfo::QueryClosed, ReplyInfo::HasSqlca};
  const zn8UCinterface& uci = reply.uci;
  return reply.kind == cliReplyKind::Close && reply.stmt && uci.replyInfo == plain &&
         reply.ca.sqlcode == Sqlcode::success && reply.ca.sqlwarn[0] != warningFlag &&
         !uci.describedOutput && !uci.describedInput;
}

void updateChainOutcome(cliDbc& dbc, Zrc rc) {
  const bool mild = isWarning(rc) || isEndOfData(rc);
  if (failed(rc) && !mild) {
    dbc.iChainOutcome = dbc.iChainRowCount > 0 ? ChainOutcome::Mixed : ChainOutcome::Failed;
  } else if (mild || dbc.iChainOutcome == ChainOutcome::Failed) {
    dbc.iChainOutcome = ChainOutcome::Mixed;
  }
}

}  // namespace

Zrc CLI_sqlCompleteCallback(zn8UCinterface& uci, Zrc rc) {
  Reply reply = takeNextEntry(uci);
  cliDbc& dbc = reply.dbc;
  if (closedPlainly(reply)) {
    followTransactionState(reply);
  } else {
    process(reply);
  }

  if (reply.stmt && reply.is({cliReplyKind::Execute, cliReplyKind::Open})) {
    reportParameterStatus(reply, rc);
  }
  uci.diagnostics.reset();
  if (dbc.pChainStmt) {
    const bool refused = reply.hasSqlca() && reply.ca.sqlcode < 0;
    updateChainOutcome(dbc, refused ? Zrc::SqlcaFilled : rc);
  }
  // No monitor watches a connection while no monitoring library is loaded.
  if (!callsAre(CallCondition::Monitored)) return rc;
  if (reply.stmt && requestUpcalls.monitorActive(dbc)) requestUpcalls.noteReply(*reply.stmt);
  if (reply.kind == cliReplyKind::EndUnitOfWork && uci.replyInfo.any(unitOfWorkEnded) &&
      requestUpcalls.monitorActive(dbc)) {
    requestUpcalls.unitOfWorkEnded(dbc);
  }
  return rc;
}

}  // namespace zn8

int32_t CLIO_CALLBACK_COMPLETE(zn8::zn8UCinterface* uci, int32_t rc) {
  using zn8::Zrc;
  if (!uci || !uci->owner) return static_cast<int32_t>(Zrc::ProtocolError);
  try {
    return static_cast<int32_t>(CLI_sqlCompleteCallback(*uci, static_cast<Zrc>(rc)));
  } catch (const std::bad_alloc&) {
    return static_cast<int32_t>(Zrc::NoMemory);
  }
}
