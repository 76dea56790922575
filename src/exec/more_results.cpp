// SQLMoreResults: the next result set of a CALL on the same statement; SQLNextResult: on another.
#include "api/frame.h"
#include "api/handle_table.h"
#include "blocks/handles.h"
#include "capture/capture.h"
#include "csm/ccb.h"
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

bool inBatch(const cliStmt& stmt) { return !stmt.splitStmts.empty() && stmt.iBatchIndex > 1; }

// Applications of these kinds are told of a failed member as of any failed statement.
bool failsOnAnyMember(const cliStmt& stmt) {
  return stmt.pDbcInfo->pEnvInfo->sAppType == AppType::AdoNet;
}

// Runs the next member of the statement's batch, or prepares it only where the application asks
// for that. The members' list outlives the member's own scan.
SQLRETURN runNextMember(cliStmt& stmt, cliDiagArea& diag) {
  const size_t count = stmt.splitStmts.size();
  const size_t previous = count - size_t(stmt.iBatchIndex);
  --stmt.iBatchIndex;
  stmt.iParamOffset += stmt.splitStmts[previous].markers;
  Vector<cliSplitStmt> members = std::move(stmt.splitStmts);
  const String text = members[previous + 1].text;
  const int32_t markers = stmt.iNumParams;
  stmt.fBatchIdle = false;
  // A member that a seamless reroute interrupted runs again on the new connection.
  cliDbc& dbc = *stmt.pDbcInfo;
  CLI_execBeginReroutableCall(dbc);
  int16_t attempts = 0;
  SQLRETURN rc;
  do {
    const CodePage page = stmt.cpSqlText;
    rc = stmt.stmtOptions.fPrepareBatchOnly ? CLI_execPrepare(stmt, text, diag, page)
                                            : CLI_execExecDirect(stmt, text, diag, page);
  } while (CLI_execSeamlessFailoverCheck(dbc, diag, attempts));
  if (rc != SQL_ERROR && dbc.fSeamlessFailoverOccurred &&
      dbc.options.fReportSeamlessFailoverWarning) {
    rc = worse(rc, warn(diag, Msg::SeamlessFailover));
  }
  stmt.fBatchIdle = true;
  stmt.splitStmts = std::move(members);
  stmt.iNumParams = markers;
  if (rc == SQL_NO_DATA) return SQL_SUCCESS;
  const bool last = stmt.iBatchIndex <= 1;
  if (rc == SQL_ERROR && !last && !failsOnAnyMember(stmt)) return SQL_SUCCESS_WITH_INFO;
  return rc;
}

// The next result set of the statement's CALL; SQL_NO_DATA after the last.
SQLRETURN nextCallResult(cliStmt& stmt, cliDiagArea& diag) {
  SQLRETURN rc = closeCallResult(stmt, diag);
  if (!SQL_SUCCEEDED(rc)) return rc;
  const SQLRETURN next = CLI_stpTakeNextResultSet(stmt, diag);
  if (next != SQL_NO_DATA) return worse(rc, next);
  forgetResult(stmt);
  // A warning of the close does not outlast the last result set.
  return SQL_NO_DATA;
}

bool hasArrayInput(const cliStmt& stmt) {
  return stmt.sStmtType == StmtType::Select && stmt.iNumParams > 0 && stmt.pAPD->uiArraySize > 1;
}

// A query run with several parameter sets has one result for each: the next set that is not to
// be ignored is opened. The input callback left the number of the set after the last one sent.
SQLRETURN nextParameterSetResult(cliStmt& stmt, cliDiagArea& diag) {
  const cliDescriptor& apd = *stmt.pAPD;
  SQLUSMALLINT* statuses = stmt.pIPDExternal->pArrayStatusPtr;
  for (auto set = size_t(std::max<int64_t>(stmt.iParamSetCounter - 1, 0)); set < apd.uiArraySize;
       ++set) {
    if (apd.pArrayStatusPtr && apd.pArrayStatusPtr[set] != SQL_PARAM_PROCEED) {
      if (statuses) statuses[set] = SQL_PARAM_UNUSED;
      continue;
    }
    stmt.iParamSetPos = int64_t(set) + 1;
    const SQLRETURN rc = CLI_sqlOpenQuery(stmt, diag);
    stmt.iParamSetPos = 0;
    if (SQL_SUCCEEDED(rc)) stmt.flState.set(cliStmtState::Executed);
    return rc;
  }
  return SQL_NO_DATA;
}

// Result sets of a CALL come first; then the next member of a batch takes the statement over,
// with only its cursor closed before it.
SQLRETURN moreResults(cliStmt& stmt) {
  cliDbc& dbc = *stmt.pDbcInfo;
  cliDiagArea& diag = stmt.diag;
  const bool autoCommit = dbc.options.fAutoCommit;
  SQLRETURN rc = SQL_SUCCESS;
  if (runsAsCall(stmt)) {
    rc = nextCallResult(stmt, diag);
  } else if (inBatch(stmt)) {
    if (stmt.isCursorOpen()) rc = CLI_sqlCloseQuery(stmt, diag);
  } else if (hasArrayInput(stmt)) {
    const int64_t nextSet = stmt.iParamSetCounter;
    rc = stmt.isCursorOpen() ? CLI_sqlCloseQuery(stmt, diag) : SQL_SUCCESS;
    stmt.iParamSetCounter = nextSet;
    if (SQL_SUCCEEDED(rc)) {
      const SQLRETURN next = nextParameterSetResult(stmt, diag);
      if (next == SQL_NO_DATA) forgetResult(stmt);
      rc = rc == SQL_SUCCESS_WITH_INFO && next != SQL_ERROR ? SQL_SUCCESS_WITH_INFO : next;
    }
  } else {
    // Past its results the query holds its captured record no more: another handle may use it.
    if (stmt.linked()) CLI_capUnlinkStatement(stmt);
    CLI_coReleaseStmtEntry(stmt);
    rc = CLI_allocFreeStmt(stmt, FreeStmt::Close, diag);
    if (SQL_SUCCEEDED(rc)) rc = rc == SQL_SUCCESS_WITH_INFO ? SQL_SUCCESS_WITH_INFO : SQL_NO_DATA;
  }
  dbc.options.fAutoCommit = autoCommit;
  if (!inBatch(stmt) || (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc))) return rc;
  if (runsAsCall(stmt) && rc != SQL_NO_DATA) return rc;
  const SQLRETURN next = runNextMember(stmt, diag);
  return rc == SQL_SUCCESS_WITH_INFO && SQL_SUCCEEDED(next) ? SQL_SUCCESS_WITH_INFO : next;
}

// The next result set of the source's CALL becomes the target's query, which leaves the source
// reading its own.
SQLRETURN nextResult(cliStmt& source, SQLHSTMT hTarget) {
  cliDbc& dbc = *source.pDbcInfo;
  cliDiagArea& diag = source.diag;
  const HandleValue connection = connectionNumber(SQL_HANDLE_STMT, hTarget);
  if (connection == 0) return SQL_INVALID_HANDLE;
  if (connection != connectionOf(source.hStmt)) {
    return fail(diag, Msg::FunctionSequenceError);
  }
  cliStmt* found = CLI_dstLookupStmt(dbc, valueOf(hTarget));
  if (!found) return SQL_INVALID_HANDLE;
  cliStmt& target = *found;
  if (&target == &source || target.isCursorOpen() || dbc.fCompoundOpen || !runsAsCall(source)) {
    return fail(diag, Msg::FunctionSequenceError);
  }
  target.pResultDD.reset();
  const cliSectionId call = source.sectionId;
  if (CLI_stpCountResultSets(source) == 0) {
    target.flState.clear({cliStmtState::Executed, cliStmtState::Fetched});
    return SQL_NO_DATA;
  }
  if (target.Section > 0) CLI_csrFreeSection(target);
  const SQLRETURN rc = CLI_stpTakeResultSet(call, target, diag);
  if (rc != SQL_SUCCESS) return rc;
  if (target.pCCB && target.pCCB->CallSectionId) target.sectionId = *target.pCCB->CallSectionId;
  target.sStmtType = StmtType::Select;
  target.flState.set(cliStmtState::Executed);
  target.flState.clear({cliStmtState::Fetched, cliStmtState::Prepared, cliStmtState::DefPrep});
  target.Section = int16_t(target.sectionId.number);
  return SQL_SUCCESS;
}

}  // namespace

}  // namespace zn8

using namespace zn8;

constexpr auto moreResultsWorker = [](cliStmt& stmt) { return moreResults(stmt); };

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT hStmt) {
  return onStatement(
      {Api::MoreResults,
       {Check::sessionAlive, Check::noOpenChain, Check::noDataNeeded, noCompoundOpen},
       {Trait::Asynchronous, Trait::Monitored}},
      hStmt, [&](TraceArgs& t) { t.handle("hStmt", hStmt); },
      KeptStatementWorker{moreResultsWorker, [] { return KeptWorker(moreResultsWorker); }});
}

extern "C" SQLRETURN SQL_API SQLNextResult(SQLHSTMT hstmtSource, SQLHSTMT hstmtTarget) {
  return onStatement(
      {Api::NextResult, {Check::sessionAlive, Check::noOpenChain, Check::noDataNeeded}},
      hstmtSource,
      [&](TraceArgs& t) {
        t.handle("hstmtSource", hstmtSource).handle("hstmtTarget", hstmtTarget);
      },
      [&](cliStmt& stmt) { return nextResult(stmt, hstmtTarget); });
}
