// The commit and rollback requests.
#include "request/internal.h"
#include "request/upcalls.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// Ends a connection's unit of work by commit or rollback. CLI_sqlEndWork does the client's
// bookkeeping itself where the server has nothing to end, and otherwise goes through CLI_sqlCommit
// or CLI_sqlRollback. Both use one send routine, which takes what differs between them from an
// Ending. Under fRetainCursorsOnRollback a rollback goes back to a savepoint instead, so a commit
// has to set that savepoint again.
struct Ending {
  cliReplyKind reply;
  Zrc (*send)(zn8UCinterface&);
  StmtType kind;
  std::string_view module;
  const char* traceName;
};

constexpr Ending commit{cliReplyKind::Commit, drdaCommit, StmtType::Commit, "sqlclicm",
                        "COMMIT REQUESTED"};
constexpr Ending rollback{cliReplyKind::Rollback, drdaRollback, StmtType::Rollback, "clirlbck",
                          "ROLLBACK REQUESTED"};

SQLRETURN send(cliDbc& dbc, const Ending& ending, cliDiagArea& diag) {
  if (!dbc.pConHandle) return fail(diag, Msg::ConnectionClosed);
  Request request(dbc, diag);
  zn8UCinterface& uci = request.uci();
  const NetworkStatistics before = uci.statistics;
  request.expect(ending.reply);
  request.endChainUnless({ChainReason::Application, ChainReason::Compound});
  traceNote(ending.traceName, 1);
  const Zrc rc = ending.send(uci);
  // Puts back the figures saved before the send, so this request's own traffic is not counted.
  if (dbc.options.fNetworkStatisticsExtended) uci.statistics = before;
  return request.finish(rc, ending.module, ending.kind);
}

// Unlike a real rollback, this leaves the server's cursors open.
SQLRETURN rollBackToSavepoint(cliDbc& dbc, cliDiagArea& diag) {
  traceNote("ROLLBACK TO SAVEPOINT REQUESTED", 1);
  const SQLRETURN rc = CLI_csiRestartSavepoint(dbc, Savepoint::RollBackTo, diag);
  // Even SQL_SUCCESS_WITH_INFO returns here, without setting the savepoint again.
  if (rc != SQL_SUCCESS || cliGlobalCB.fMultiConnect) return rc;
  return CLI_csiRestartSavepoint(dbc, Savepoint::Set, diag);
}

// Nothing has gone to the server since its unit of work ended, and nothing waits to go: it has
// nothing to commit or roll back, and the end is the client's alone, done as a reply would do it.
bool nothingToEnd(const cliDbc& dbc) {
  // Without a handle the answer is false, so a commit still reaches the send routine and fails
  // with ConnectionClosed.
  const zn8UCinterface* uci = dbc.pConHandle.get();
  return uci && dbc.isConnected() && uci->unitOfWork == UnitOfWork::None &&
         !uci->request.has(RequestFlag::Chain) && !dbc.replyQueue.isWaiting() &&
         !sqle_info_unsent(*uci) && !dbc.fUowHasWork && !dbc.fRetainCursorsOnRollback &&
         !dbc.fReapplyPending && !dbc.fSessionRestartPending;
}

void reportToMonitor(cliDbc& dbc, bool rolledBack) {
  if (requestUpcalls.monitorActive(dbc) && dbc.pEnvInfo->sAppType != AppType::AdoNet) {
    requestUpcalls.unitOfWorkCompleted(dbc, rolledBack);
  }
}

}  // namespace

SQLRETURN CLI_sqlCommit(cliDbc& dbc, cliDiagArea& diag) {
  const SQLRETURN rc = send(dbc, commit, diag);
  if (SQL_SUCCEEDED(rc)) dbc.fTxnEnded = true;
  reportToMonitor(dbc, false);
  // The commit reply cleared fSavepointSet. The savepoint is set again even after a failed commit,
  // unless the connection is lost, and the worse result is returned.
  if (!dbc.fRetainCursorsOnRollback || dbc.connState == ConnState::Lost) return rc;
  return worse(rc, CLI_csiRestartSavepoint(dbc, Savepoint::Set, diag));
}

SQLRETURN CLI_sqlRollback(cliDbc& dbc, cliDiagArea& diag) {
  const SQLRETURN rc =
      dbc.fRetainCursorsOnRollback ? rollBackToSavepoint(dbc, diag) : send(dbc, rollback, diag);
  reportToMonitor(dbc, true);
  return rc;
}

SQLRETURN CLI_sqlEndWork(cliDbc& dbc, bool rollback, cliDiagArea& diag) {
  // The parameter hides the Ending of the same name, so rollback is a plain bool in this function.
  if (!nothingToEnd(dbc)) return rollback ? CLI_sqlRollback(dbc, diag) : CLI_sqlCommit(dbc, diag);
  // No reply will come, so these are the steps that followUnitOfWork takes for one.
  dbc.fAtUowBoundary = true;
  dbc.flRerouteState.clear(RerouteState::ReadOnlyTxn);
  const SQLRETURN rc = CLI_utlEndTransaction(dbc, {.rollback = rollback}, diag);
  if (!rollback && SQL_SUCCEEDED(rc)) dbc.fTxnEnded = true;
  reportToMonitor(dbc, rollback);
  return rc;
}

}  // namespace zn8
