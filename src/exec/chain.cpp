// The chain that SQL_ATTR_CHAINING_BEGIN opens on a statement: its executions are queued and sent
// together, or buffered column by column and sent as arrays, until SQL_ATTR_CHAINING_END.
#include "exec/internal.h"
#include "exec/transaction.h"
#include "exec/upcalls.h"
#include "platform/log/log.h"
#include "request/request.h"

namespace zn8 {
namespace {

// The servers that take a chain's MERGE or INSERT ... VALUES rows as arrays of the driver's
// buffers when ColumnwiseMRI asks for it, and those whose MERGE retries duplicate keys.
constexpr Flags<ServerType> columnWiseServers{ServerType::Host, ServerType::Derby};
constexpr Flags<ServerType> mergeRetryServers{ServerType::Open, ServerType::Midrange};

bool takesBufferedRows(const cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const cliStmtOptions& options = stmt.stmtOptions;
  const StmtType type = stmt.sStmtType;
  if (stmt.iNumParams <= 0 || stmt.pAPD->uiArraySize != 1) return false;
  if (type == StmtType::Merge && options.sRetryOnMerge > 0 && dbc.serverIs(mergeRetryServers) &&
      options.iInsertBuffering == 0) {
    return true;
  }
  return options.fColumnwiseMri && (type == StmtType::Merge || type == StmtType::InsertValues) &&
         dbc.serverIs(columnWiseServers);
}

// The executions that the chain sends together: ArrayInputChain's count where it gives one.
int32_t executionsPerSend(const cliDbc& dbc) {
  const int32_t count = dbc.iArrayInputChain;
  return count >= 1 && count <= longestChainInterval ? count : defaultChainInterval;
}

void openChain(cliStmt& stmt) {
  cliDbc& dbc = *stmt.pDbcInfo;
  dbc.pChainStmt = &stmt;
  dbc.iChainRowCount = 0;
  dbc.iChainSuccessCount = 0;
  dbc.iChainOutcome = ChainOutcome::Succeeded;
  dbc.iChainRows = 0;
  dbc.fChainSetupPending = true;
  dbc.iChainCountdown = executionsPerSend(dbc);
  dbc.fColumnWiseMRIRequested = takesBufferedRows(stmt);
  dbc.fMergeRetry = dbc.fColumnWiseMRIRequested && stmt.sStmtType == StmtType::Merge &&
                    stmt.stmtOptions.sRetryOnMerge > 0;
  // A row that fails leaves the others of the chain in effect, as separate executions would,
  // unless inserts that the server buffers atomically ask otherwise. The driver's own arrays of
  // buffered rows always report row by row.
  Flags<ExecOption>& execOptions = stmt.stmtOptions.flExecOptions;
  const bool nonAtomic = dbc.fColumnWiseMRIRequested || stmt.stmtOptions.iInsertBuffering <= 0 ||
                         dbc.patchFlags.has(Patch2::NonAtomicBufferInsert);
  dbc.fChainToggledAtomicity = execOptions.has(ExecOption::NonAtomic) != nonAtomic;
  execOptions.assign(ExecOption::NonAtomic, nonAtomic);
  // Each execution's records say which one it was.
  dbc.fChainKeptRowNumbers = std::exchange(stmt.fRowNumberDiag, true);
  CLI_sqlOpenChain(dbc, ChainReason::Application);
}

void closeChain(cliStmt& stmt) {
  cliDbc& dbc = *stmt.pDbcInfo;
  stmt.iRowCount = dbc.iChainRowCount;
  if (std::exchange(dbc.fChainToggledAtomicity, false)) {
    Flags<ExecOption>& execOptions = stmt.stmtOptions.flExecOptions;
    execOptions.assign(ExecOption::NonAtomic, !execOptions.has(ExecOption::NonAtomic));
  }
  stmt.fRowNumberDiag = dbc.fChainKeptRowNumbers;
  dbc.pChainStmt = nullptr;
  dbc.fColumnWiseMRI = dbc.fColumnWiseMRIRequested = dbc.fMergeRetry = false;
  dbc.flChainState.clear();
  dbc.fChainSetupPending = false;
  dbc.replyQueue.release(ChainReason::Application);
  if (dbc.pConHandle && dbc.replyQueue.chainReasons().none()) {
    dbc.pConHandle->request.clear(RequestFlag::Chain);
    CLI_sqlFreePendingStmts(dbc);
  }
}

// Buffered inserts that the server held: the identity query after them brings their conditions.
// On the open-systems servers, inserts that ignore duplicates under autocommit say in their own
// conditions how many rows each took.
SQLRETURN followBufferedInserts(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  const int32_t buffering = stmt.stmtOptions.iInsertBuffering;
  if (buffering <= 0 || !dbc.patchFlags.has(Patch2::NonAtomicBufferInsert) ||
      dbc.options.stmtDefaults.iUseLoadApi != 0) {
    return SQL_SUCCESS;
  }
  if (!dbc.serverIs(ServerType::Open)) return execUpcalls.identityValue(dbc, diag);
  constexpr int32_t duplicatesIgnored = 803;
  constexpr size_t rowsFigure = 2;
  if (buffering == 2 && dbc.options.fAutoCommit &&
      stmt.flState.has(cliStmtState::BufInsQualified)) {
    for (const cliDiagRecord& record : diag.records) {
      if (record.condition && record.condition->ca.sqlcode == duplicatesIgnored) {
        stmt.iRowCount += record.condition->ca.sqlerrd[rowsFigure];
      }
    }
    return SQL_SUCCESS;
  }
  return execUpcalls.identityValueStatic(stmt, diag);
}

// The rows that the driver buffered stay its own until the chain ends: when a seamless reroute
// loses their send, they go again on the new connection, where the statement is prepared afresh.
SQLRETURN sendBufferedRows(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  const cliColumnBuffers& buffers = dbc.columnBuffers;
  const auto rows = buffers.iBufferedRows;
  const auto bytes = buffers.iBufferedBytes;
  CLI_execBeginReroutableCall(dbc);
  int16_t attempts = 0;
  SQLRETURN rc = CLI_execRetryMerge(stmt, diag);
  while (failed(rc) && rows > 0 && CLI_execSeamlessFailoverCheck(dbc, diag, attempts)) {
    dbc.columnBuffers.iBufferedRows = rows;
    dbc.columnBuffers.iBufferedBytes = bytes;
    stmt.flState.clear(cliStmtState::Prepared);
    stmt.flState.set(cliStmtState::DefPrep);
    rc = CLI_execRetryMerge(stmt, diag);
  }
  if (!failed(rc) && dbc.fSeamlessFailoverOccurred && dbc.options.fReportSeamlessFailoverWarning)
    rc = worse(rc, warn(diag, Msg::SeamlessFailover));
  return rc;
}

}  // namespace

SQLRETURN CLI_execBeginChain(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (dbc.pChainStmt) return fail(diag, Msg::FunctionSequenceError);
  Flags<cliStmtState>& state = stmt.flState;
  if (!state.has(cliStmtState::BufInsQualified) && stmt.stmtOptions.iInsertBuffering > 0) {
    state.set({cliStmtState::BufInsQualified, cliStmtState::DefPrep});
    state.clear(cliStmtState::Prepared);
  }
  // A prepare that waits is sent now, so that a statement the server refuses opens no chain. A
  // seamless reroute sends it again on the new connection, where it is prepared afresh.
  CLI_execBeginReroutableCall(dbc);
  SQLRETURN rc = SQL_SUCCESS;
  if (state.has(cliStmtState::DefPrep) && !stmt.fCallArrayLoop) {
    int16_t attempts = 0;
    do {
      state.clear(cliStmtState::Prepared);
      state.set(cliStmtState::DefPrep);
      rc = CLI_sqlPrepare(stmt, diag);
    } while (CLI_execSeamlessFailoverCheck(dbc, diag, attempts));
    if (failed(rc)) return rc;
    if (dbc.fSeamlessFailoverOccurred && dbc.options.fReportSeamlessFailoverWarning)
      rc = worse(rc, warn(diag, Msg::SeamlessFailover));
  }
  openChain(stmt);
  return rc;
}

SQLRETURN CLI_execEndChain(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (dbc.pChainStmt != &stmt) return fail(diag, Msg::FunctionSequenceError);
  dbc.fColumnWiseMRIRequested = false;
  SQLRETURN rc = SQL_SUCCESS;
  if (dbc.fColumnWiseMRI) {
    rc = sendBufferedRows(stmt, diag);
    CLI_execFreeArrayBuffers(stmt, diag);
  }
  if (!failed(rc) || dbc.replyQueue.isWaiting()) rc = worse(rc, CLI_sqlEndChain(dbc, diag));
  closeChain(stmt);
  // Arrays of buffered rows went out by themselves, with no commit beside them.
  if (stmt.fAppStmt && dbc.options.fAutoCommit && !dbc.fCompoundOpen &&
      stmt.sStmtType != StmtType::Call && unitOfWorkOpen(dbc)) {
    rc = worse(rc, CLI_miscEndTran(dbc, SQL_COMMIT, diag));
  }
  if (rc != SQL_SUCCESS) return rc;
  return followBufferedInserts(stmt, diag);
}

void CLI_execForgetChain(cliStmt& stmt) noexcept {
  cliDbc& dbc = *stmt.pDbcInfo;
  dbc.columnBuffers = cliColumnBuffers{};
  closeChain(stmt);
}

bool CLI_execChainsAvailable() noexcept { return true; }

}  // namespace zn8
