// Moving a cursor forward and counting rows: SQLFetch, SQLRowCount, and the one-rowset fetch of the
// driver's own statements. The rowset worker that SQLFetch shares with the scrolling fetches is in
// scroll.cpp.
#include <algorithm>
#include <array>

#include "csm/csm.h"
#include "fetch/internal.h"
#include "monitor/monitor.h"
#include "request/request.h"

namespace zn8 {
namespace {

// A closed cursor forgets how it was positioned.
bool positionedOtherwise(const cliStmt& stmt) {
  using enum FetchKind;
  // Only an open cursor is judged by its last fetch. After SQLExtendedFetch, SQLFetch is refused
  // until the cursor is closed.
  return stmt.isCursorOpen() &&
         (stmt.sLastFetch == ExtendedFetch || stmt.sLastFetch == BulkOperations);
}

// These checks are constexpr because fetchChecks, a template argument below, is built from them.
constexpr StateCheck<cliStmt> positionedByFetch{[](const cliStmt& stmt) {
                                                  return stmt.flState.has(cliStmtState::Executed) &&
                                                         !positionedOtherwise(stmt);
                                                },
                                                Msg::FunctionSequenceError};

// It is listed after positionedByFetch, which deals with statements not yet executed; an executed
// insert is refused here as having no cursor to fetch from.
constexpr StateCheck<cliStmt> fetchableType{mayHaveResult, Msg::InvalidCursorState};

bool isScrollable(const cliStmt& stmt) {
  return cursorAttributes(stmt).has(CursorAttr::Scrollable);
}

// For these types SQLRowCount gives the stored count directly. Calls and anonymous blocks are
// among them, though they can also have a result set.
bool isDataChange(StmtType type) {
  using enum StmtType;
  constexpr std::array changing{
      DeleteSearched, DeletePositioned,  Insert,        UpdateSearched, UpdatePositioned,
      Call,           EndCompoundCommit, EndCompound,   InsertValues,   BeginAtomic,
      Merge,          InsertOther,       AnonymousBlock};
  return std::ranges::find(changing, type) != changing.end();
}

// Counting ahead needs the statement's option, an open cursor and a forward-only cursor that
// cannot change rows through its position. The test of pCCB is what lets prefetchRowCount use it
// unchecked.
bool countsRowsAhead(const cliStmt& stmt) {
  const bool type = stmt.sStmtType == StmtType::Call || stmt.sStmtType == StmtType::Select ||
                    (stmt.sStmtType == StmtType::AnonymousBlock &&
                     stmt.pDbcInfo->can(Capability::AnonBlockAsCall));
  return stmt.stmtOptions.fRowCountPrefetch && type && stmt.pCCB && !isScrollable(stmt) &&
         !cursorAttributes(stmt).any({CursorAttr::Updatable, CursorAttr::Deletable});
}

// Reads the rest of a forward-only result set into the cursor manager to count it. The statement
// has a cursor.
SQLRETURN prefetchRowCount(cliStmt& stmt) {
  // A count already known is not read again, so repeated calls of SQLRowCount cost one pass.
  if (stmt.iRowCount >= 0) return SQL_SUCCESS;
  cliDbc& dbc = *stmt.pDbcInfo;
  Request request(dbc, stmt.diag, &stmt);
  zn8UCinterface& uci = request.uci();
  uci.pCsrMgrCB = stmt.pCCB;
  // The cursor's rows may lie in the types that its first fetch asked for.
  uci.replyDD = stmt.pCCB->pResultDD.get();
  std::optional<int64_t> count;
  const Zrc zrc = csmPrefetchRowCount(uci, count);
  const SQLRETURN rc = request.finish(zrc, "sqlcliro", stmt.sStmtType);
  // The count is kept only after success and if it is not negative, so otherwise iRowCount goes on
  // saying that none is known.
  if (SQL_SUCCEEDED(rc) && count && *count >= 0) stmt.iRowCount = *count;
  return rc;
}

// The rows that the last change through the cursor changed, while the cursor stays as it left it.
std::optional<int64_t> rowsChangedThroughCursor(const cliStmt& stmt) {
  // The count holds only for the same cursor with an unchanged state counter: a change noted at
  // state 7 no longer answers once the counter reads 8.
  const cliPositionedContext& context = stmt.positioned;
  const CCB* ccb = stmt.pCCB;
  if (context.rowsChanged < 0 || !ccb || context.changedCursor != ccb ||
      context.changedAt != ccb->iStateChanges)
    return std::nullopt;
  return context.rowsChanged;
}

SQLRETURN rowCount(cliStmt& stmt, SQLLEN* pcRow) {
  // A change made through the cursor comes before the statement's own count, because the statement
  // itself is a select and would otherwise answer for its rows.
  if (const std::optional<int64_t> changed = rowsChangedThroughCursor(stmt)) {
    if (pcRow) *pcRow = SQLLEN(*changed);
    return SQL_SUCCESS;
  }
  // The -1 is stored even when the call then fails for a statement not executed. An executed one
  // goes on, as its count may still be found below.
  if (stmt.iRowCount == StmtExecution::noRowCount) {
    if (pcRow) *pcRow = -1;
    if (!stmt.flState.has(cliStmtState::Executed))
      return fail(stmt.diag, Msg::FunctionSequenceError);
  }
  if (!pcRow) return SQL_SUCCESS;
  SQLRETURN rc = SQL_SUCCESS;
  const bool known = stmt.iRowCount != StmtExecution::noRowCount;
  if (isDataChange(stmt.sStmtType)) {
    *pcRow = stmt.iRowCount;
  } else if (stmt.sStmtType == StmtType::Select) {
    // For a scrollable cursor that is not dynamic, the server is asked for the size of the result.
    // A dynamic cursor's rows can change, so it gets the stored count or -1.
    const bool asksServer =
        stmt.pCCB && isScrollable(stmt) && !cursorAttributes(stmt).has(CursorAttr::Dynamic);
    if (asksServer) {
      int64_t count = -1;
      rc = CLI_sqlQueryRowCount(stmt, stmt.diag, count);
      if (failed(rc)) return rc;
      *pcRow = count;
    } else {
      *pcRow = known ? stmt.iRowCount : -1;
    }
  } else {
    *pcRow = -1;
  }
  // This may overwrite the answer given above: a forward-only select first gets -1, and then 500
  // once its 500 rows have been counted.
  if (countsRowsAhead(stmt)) {
    const SQLRETURN counted = prefetchRowCount(stmt);
    if (failed(counted)) return counted;
    rc = worse(rc, counted);
    if (stmt.iRowCount != StmtExecution::noRowCount) *pcRow = stmt.iRowCount;
  }
  return rc;
}

}  // namespace

// A later change to the same row replaces the earlier one, so a row that was updated and then
// deleted counts as deleted.
void CLI_scrolHashRowStatus(cliStmt& stmt, int64_t row, RowChange change) {
  stmt.changedRows.insert_or_assign(row, change);
}

// Both the current state and the stored ones must forget the row, or a piecewise read could carry
// on at its old offset in the new row.
void CLI_getdataResetForFetch(cliStmt& stmt) {
  if (stmt.pGetDataState) stmt.pGetDataState->forgetRow();
  for (auto& state : stmt.getDataStates) state->forgetRow();
}

SQLRETURN CLI_retrFetchBlock(cliStmt& stmt, cliDiagArea& diag) {
  const uint64_t limit = stmt.stmtOptions.ulMaxRows;
  // A limit of 0 means none. The counter goes up once per call that does not fail, so with a limit
  // of 3 the fourth call returns no data without asking the server.
  if (limit != 0 && !isScrollable(stmt) && stmt.ulFetchCounter >= limit) {
    stmt.flState.clear(cliStmtState::Fetched);
    return SQL_NO_DATA;
  }
  // What belongs to the row being left is dropped before the fetch, so that none of it is taken
  // for the new row.
  CLI_getdataResetForFetch(stmt);
  stmt.positioned.changedValues.clear();
  cliDbc& dbc = *stmt.pDbcInfo;
  SQLULEN* processed = stmt.pIRD->pRowsProcessedPtr;
  int64_t rowsFetched = 0;
  const SQLRETURN rc = CLI_sqlFetch(stmt, {FetchType::Next}, int64_t(stmt.pARD->uiArraySize),
                                    &rowsFetched, stmt.pIRD->pArrayStatusPtr, dbc.sqlcaConn, diag);
  // The number of rows is told before the result is looked at, so it is written after an error
  // too.
  if (processed) *processed = SQLULEN(rowsFetched);
  if (rc == SQL_ERROR) {
    stmt.flState.clear(cliStmtState::Fetched);
    return rc;
  }
  // An error has returned by now, so a failed fetch does not count towards the limit.
  ++stmt.ulFetchCounter;
  stmt.sLastFetch = FetchKind::Fetch;
  stmt.flState.assign(cliStmtState::Fetched, SQL_SUCCEEDED(rc) || rc == SQL_INVALID_HANDLE);
  return rc;
}

// The fast lane's call hands over what it knows of its conditions.
struct FetchWorker {
  SQLRETURN operator()(cliStmt& stmt) const { return fetchNextRowset(stmt, FetchKind::Fetch); }
  // Both forms end in fetchNextRowset with the same kind of fetch, so the fast lane and the
  // checked path leave the cursor positioned alike.
  [[gnu::always_inline]] SQLRETURN operator()(cliStmt& stmt, PlainCall plain) const {
    return fetchNextRowset(stmt, FetchKind::Fetch, plain);
  }
};

// It has to be a constexpr at namespace scope, since withDirectChecks takes it as a template
// argument.
constexpr Call<cliStmt> fetchChecks{
    Api::Fetch,
    {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning, Check::noDataNeeded,
     Check::noOpenCompound, positionedByFetch, fetchableType},
    {Trait::Asynchronous, Trait::Monitored}};
// An open that leaves the statement plain asks these checks again to grant the first fetch.
constexpr Call<cliStmt> fetchCall = withDirectChecks<fetchChecks>();

// Hands out the very object that SQLFetch uses, so a grant made at open rests on the same checks
// as the fetch itself.
const Call<cliStmt>& CLI_retrFetchCall() { return fetchCall; }

}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLFetch(SQLHSTMT hStmt) {
  return onLaneStatement(fetchCall, hStmt, FetchWorker{},
                         [](TraceArgs& t, SQLHSTMT handle) { t.handle("hStmt", handle); });
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT hStmt, SQLLEN* pcRow) {
  return onStatement(
      {Api::RowCount,
       {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning, Check::noDataNeeded,
        Check::noOpenCompound}},
      hStmt, [&](TraceArgs& t) { t.handle("hStmt", hStmt).outInteger("pcRow", pcRow); },
      [&](cliStmt& stmt) {
        // The statement becomes the connection's current one first, because counting may send a
        // request or read the rest of the result.
        stmt.pDbcInfo->pCurrentStmt = &stmt;
        return rowCount(stmt, pcRow);
      });
}
}
