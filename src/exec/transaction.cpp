// Commit and rollback, of one connection or of all those of an environment.
#include "exec/transaction.h"

#include "api/handle_table.h"
#include "diag/diag.h"
#include "exec/exec.h"
#include "exec/internal.h"
#include "monitor/monitor.h"
#include "request/request.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// Raises the monitor's events around the end of a unit of work.
class MonitoredTransaction {
 public:
  MonitoredTransaction(cliDbc& dbc, bool wanted)
      : dbc_(wanted && CLI_cscIsActive(dbc) ? &dbc : nullptr) {
    if (dbc_) CLI_cscTxnStart(*dbc_);
  }
  MonitoredTransaction(const MonitoredTransaction&) = delete;
  ~MonitoredTransaction() {
    if (dbc_) CLI_cscTxnComplete(*dbc_);
  }

 private:
  cliDbc* dbc_;
};

bool isCompletionType(SQLSMALLINT fType) { return fType == SQL_COMMIT || fType == SQL_ROLLBACK; }

bool isLoading(const cliDbc& dbc) { return dbc.options.stmtDefaults.iUseLoadApi != 0; }

bool isWaitingForData(const cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  return dbc.can(Capability::StreamPutData) ? dbc.fNeedData : stmt.fNeedData;
}

// The execution that took the last value given at execution runs while its sequence is still
// open; it may end the unit of work, as autocommit does after a failure.
bool isResuming(const cliDbc& dbc) {
  return std::ranges::any_of(dbc.stmtSlots, [](const auto& stmt) {
    return stmt && stmt->fNeedData && stmt->dataAtExec.flNeedData.has(NeedData::Resuming);
  });
}

bool isMidRequest(const cliDbc& dbc) {
  return dbc.fCompoundOpen || (isWaitingForData(dbc) && !isResuming(dbc));
}

}  // namespace

// Values given at execution wait on the client until the last is in, so a streamed sequence has
// sent nothing yet: it ends unsent, and the rollback that follows has none of it to undo.
SQLRETURN CLI_csiEndTranStatements(cliStmt& stmt, cliDbc&) {
  traceNote("Streamed input ended before rollback", stmt.pszSqlStmt);
  CLI_execEndDataAtExecution(stmt);
  return SQL_SUCCESS;
}

namespace {

// Only a forced rollback may cut a streamed sequence short.
SQLRETURN endStreamedInput(cliDbc& dbc, SQLSMALLINT fType) {
  const bool forced = fType == SQL_ROLLBACK && dbc.options.iForceRollback == 1;
  for (const auto& stmt : dbc.stmtSlots) {
    if (!stmt || !isWaitingForData(*stmt)) continue;
    const bool streamed =
        dbc.can(Capability::StreamPutData) || stmt->stmtOptions.fInterleavedStreamPutData;
    if (!forced || !streamed) return fail(dbc.diag, Msg::FunctionSequenceError);
    if (auto rc = CLI_csiEndTranStatements(*stmt, dbc); rc != SQL_SUCCESS) return rc;
  }
  return SQL_SUCCESS;
}

SQLRETURN sendAcrossReroutes(cliDbc& dbc, SQLSMALLINT fType, cliDiagArea& diag) {
  CLI_execBeginReroutableCall(dbc);
  int16_t attempts = 0;
  SQLRETURN rc;
  do {
    rc = CLI_sqlEndWork(dbc, fType == SQL_ROLLBACK, diag);
  } while (CLI_execSeamlessFailoverCheck(dbc, diag, attempts, Msg::ConnectionFailedInTransaction));

  const bool reportReplay =
      dbc.fSeamlessFailoverOccurred && dbc.options.fReportSeamlessFailoverWarning;
  return reportReplay && !failed(rc) ? warn(diag, Msg::SeamlessFailover) : rc;
}

// Whether `holds` is true of any connection of the environment.
bool anyConnection(cliEnv& env, bool (*holds)(const cliDbc&)) {
  bool found = false;
  forEachConnection(env, [&](cliDbc& dbc) { found = found || holds(dbc); });
  return found;
}

bool hasLocalWork(const cliDbc& dbc) { return dbc.isConnected() && !dbc.fEnlisted; }

}  // namespace

bool isWaitingForData(const cliDbc& dbc) {
  return std::ranges::any_of(dbc.stmtSlots,
                             [](const auto& stmt) { return stmt && isWaitingForData(*stmt); });
}

bool isInBatch(const cliDbc& dbc) { return dbc.pChainStmt != nullptr || isLoading(dbc); }

SQLRETURN CLI_miscEndTran(cliDbc& dbc, SQLSMALLINT fType, cliDiagArea& diag) {
  if (dbc.fEnlisted) return fail(diag, Msg::FunctionSequenceError);
  // A test tool asked for this end of the unit of work to fail, with its SQLSTATE.
  if (!dbc.overrideSqlstate.empty()) {
    sqlca ca = dbc.sqlcaConn;
    setField(ca.sqlstate, std::exchange(dbc.overrideSqlstate, {}));
    CLI_errPostSqlca(ca, diag, SQL_NO_ROW_NUMBER, SQL_NO_COLUMN_NUMBER, Ordering::ErrorsFirst);
    return SQL_ERROR;
  }
  const bool raisedByCaller =
      diag.iApiFunction == SQL_API_SQLENDTRAN || diag.iApiFunction == SQL_API_SQLTRANSACT;
  const MonitoredTransaction monitored(dbc, !raisedByCaller);
  if (isMidRequest(dbc)) return fail(diag, Msg::FunctionSequenceError);
  return sendAcrossReroutes(dbc, fType, diag);
}

SQLRETURN CLI_miscEndTran(cliEnv& env, SQLSMALLINT fType, cliDiagArea& diag) {
  if (anyConnection(env,
                    [](const cliDbc& dbc) { return hasLocalWork(dbc) && isMidRequest(dbc); })) {
    return fail(diag, Msg::FunctionSequenceError);
  }
  // Every connection is tried, even after one has failed.
  SQLRETURN outcome = SQL_SUCCESS;
  forEachConnection(env, [&](cliDbc& dbc) {
    if (!hasLocalWork(dbc)) return;
    const SQLRETURN rc =
        sendAcrossReroutes(dbc, dbc.options.fAutoCommit ? SQLSMALLINT{SQL_COMMIT} : fType, diag);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
      outcome = worse(outcome, rc);
    } else if (!failed(outcome)) {
      outcome = fail(diag, Msg::ConnectionFailedInTransaction);
    }
  });
  return outcome;
}

SQLRETURN endTransaction(cliDbc& dbc, SQLSMALLINT fType, SharedWorkEnd endSharedWork) {
  dbc.sqlcaConn = emptySqlca();
  const MonitoredTransaction monitored(dbc, true);
  if (!dbc.isConnected()) return fail(dbc.diag, Msg::ConnectionClosed);
  if (isInBatch(dbc)) return fail(dbc.diag, Msg::FunctionSequenceError);
  if (auto rc = endStreamedInput(dbc, fType); rc != SQL_SUCCESS) return rc;
  if (!isCompletionType(fType)) return fail(dbc.diag, Msg::InvalidTransactionCode);
  if (dbc.pConnSetActive) return endSharedWork(dbc, fType, dbc.diag);
  return CLI_miscEndTran(dbc, fType, dbc.diag);
}

SQLRETURN endTransaction(cliEnv& env, SQLSMALLINT fType) {
  if (anyConnection(env,
                    [](const cliDbc& dbc) { return dbc.isAsyncCallRunning() || isLoading(dbc); })) {
    return fail(env.diag, Msg::FunctionSequenceError);
  }
  if (!isCompletionType(fType)) return fail(env.diag, Msg::InvalidTransactionCode);
  return CLI_miscEndTran(env, fType, env.diag);
}

SQLRETURN CLI_execCommitChangesThroughCursor(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (!unitOfWorkOpen(dbc)) return SQL_SUCCESS;
  return CLI_miscEndTran(dbc, SQL_COMMIT, diag);
}

}  // namespace zn8
