// Fetching a rowset: the one worker behind SQLFetch, SQLFetchScroll and SQLExtendedFetch. The
// exports differ in where the rowset's size, statuses and count live, and in which orientations
// they take; the cursor manager does the moving.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "callback/output.h"
#include "csm/csm.h"
#include "exec/transaction.h"
#include "fetch/internal.h"
#include "monitor/monitor.h"
#include "platform/log/log.h"
#include "request/request.h"

namespace zn8 {
namespace {

// ---- The end of a forward-only query under autocommit ----

// The cursor manager met the end of the data, at the latest with the rows just fetched (a rowset
// that came short ended there). The server may still keep the cursor open.
bool metTheEnd(const CCB* ccb, bool shortRowset) {
  return !ccb || shortRowset || ccb->iNextBindout == afterLastRow || endReceived(*ccb);
}

bool isScrollable(const cliStmt& stmt) {
  return cursorAttributes(stmt).has(CursorAttr::Scrollable);
}

// Whether a forward-only query of the application may end its unit of work with a fetch, as far
// as the statement and the connection's options say, which only a call on the general lane
// changes.
bool commitsAtEnd(const cliStmt& stmt) {
  return stmt.stmtOptions.sCommitOnEof == 1 && stmt.fAppStmt &&
         stmt.pDbcInfo->options.fAutoCommit && stmt.sStmtType == StmtType::Select &&
         !isScrollable(stmt);
}

// A forward-only query of the application under autocommit ends its unit of work with its last
// rows, unless the server did so already.
bool commitsAtEndOfData(const cliStmt& stmt, bool hadCursor, bool shortRowset) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  return hadCursor && metTheEnd(stmt.pCCB, shortRowset) && commitsAtEnd(stmt) && dbc.pConHandle &&
         !dbc.replyQueue.holdsAny() && dbc.pConHandle->unitOfWork != UnitOfWork::None &&
         !stmt.fCommitWithReply;
}

// A server that keeps a cursor open after its last rows is told to close it, and the commit rides
// with the close in one exchange.
SQLRETURN closeWithCommit(cliStmt& stmt) {
  Request request(*stmt.pDbcInfo, stmt.diag, &stmt);
  zn8UCinterface& uci = request.uci();
  uci.pCsrMgrCB = stmt.pCCB;
  request.expect(cliReplyKind::Close);
  request.endUnitOfWork();
  request.endChainUnless({});
  return request.finish(csmSendCloseQuery(uci, *stmt.pCCB), "SQLCLIFE", stmt.sStmtType);
}

SQLRETURN commitAtEndOfData(cliStmt& stmt, bool held) {
  cliDbc& dbc = *stmt.pDbcInfo;
  const bool open = !csmIsCursorClosed(stmt.pCCB);
  if (held && !open) return CLI_miscEndTran(dbc, SQL_COMMIT, stmt.diag);
  // The statement's cursor is closed, or about to be; the commit must not close it again, so that
  // the next fetch still finds the end of the data.
  dbc.fCloseAtTxnEnd = stmt.fCloseAtTxnEnd = held;
  const SQLRETURN rc = open ? closeWithCommit(stmt) : CLI_miscEndTran(dbc, SQL_COMMIT, stmt.diag);
  dbc.fCloseAtTxnEnd = stmt.fCloseAtTxnEnd = true;
  return rc;
}

// ---- Orientations ----

struct Orientation {
  SQLUSMALLINT value;
  FetchType type;
};

// SQL_FETCH_BOOKMARK becomes a jump to the row that the bookmark names.
constexpr Orientation orientations[] = {
    {SQL_FETCH_NEXT, FetchType::Next},         {SQL_FETCH_FIRST, FetchType::First},
    {SQL_FETCH_LAST, FetchType::Last},         {SQL_FETCH_PRIOR, FetchType::Prior},
    {SQL_FETCH_ABSOLUTE, FetchType::Absolute}, {SQL_FETCH_RELATIVE, FetchType::Relative},
    {SQL_FETCH_BOOKMARK, FetchType::Absolute},
};

const Orientation* orientationOf(SQLUSMALLINT value) {
  const auto* row = std::ranges::find(orientations, value, &Orientation::value);
  return row == std::end(orientations) ? nullptr : row;
}

// What one call of a scrolling export asks.
struct ScrollCall {
  FetchKind by;
  SQLUSMALLINT orientation;
  int64_t offset;  // FetchOffset, or the Row of SQLExtendedFetch
  int64_t rows;
  SQLUSMALLINT* rowStatus;
  SQLULEN* rowsFetched;
};

// The value that SQL_ATTR_FETCH_BOOKMARK_PTR points to, in the width of the bookmark column's
// bound C type. Without a binding it is read in four bytes: never past a four-byte bookmark, and
// the low half of an eight-byte one, which holds every row number that a cursor here reaches.
std::optional<int64_t> fetchBookmarkOf(const cliStmt& stmt) {
  const void* pointer = stmt.stmtOptions.pFetchBookmark;
  if (!pointer) return std::nullopt;
  const cliAppDescRecords& records = stmt.pARD->app;
  const bool bound = !records.empty() && records[0].pBuffer;
  if (bound && bookmarkSize(records[0].CType) == sizeof(uint64_t)) {
    uint64_t wide = 0;
    std::memcpy(&wide, pointer, sizeof wide);
    return wide > uint64_t(INT64_MAX) ? -1 : int64_t(wide);
  }
  uint32_t narrow = 0;
  std::memcpy(&narrow, pointer, sizeof narrow);
  return int64_t(narrow);
}

// A bookmark that the driver made is a row's number; it names a row that a fetch has delivered.
std::optional<Msg> jumpToBookmark(const cliStmt& stmt, const ScrollCall& call,
                                  FetchRequest& request) {
  const cliStmtOptions& options = stmt.stmtOptions;
  if (options.iUseBookmarks == SQL_UB_OFF) return Msg::InvalidFetchType;
  if (!cursorAttributes(stmt).all({CursorAttr::Scrollable, CursorAttr::Static}))
    return Msg::InvalidFetchType;
  // A server's own bookmarks would need a fetch by bookmark, which no cursor here serves.
  if (!options.fUseBookmarksAux) return Msg::NotCapable;
  const std::optional<int64_t> mark =
      call.by == FetchKind::ExtendedFetch ? std::optional(call.offset) : fetchBookmarkOf(stmt);
  if (!mark || *mark < 1 || *mark > stmt.highestRowDelivered) return Msg::InvalidBookmark;
  if (isTracing()) {
    traceNote(call.by == FetchKind::ExtendedFetch ? "Bookmark value"
                                                  : "SQL_ATTR_FETCH_BOOKMARK_PTR value",
              *mark);
  }
  int64_t row = *mark;
  // SQLFetchScroll moves on from the bookmark by its offset; a row before the first is none.
  if (call.by == FetchKind::FetchScroll && __builtin_add_overflow(*mark, call.offset, &row))
    row = INT64_MAX;
  request = {FetchType::Absolute, std::max<int64_t>(row, beforeFirstRow)};
  return std::nullopt;
}

bool scrollsOverType(const cliStmt& stmt) {
  switch (stmt.sStmtType) {
    case StmtType::Select:
    case StmtType::ClientResultSet:
    case StmtType::Call: return true;
    case StmtType::AnonymousBlock: return stmt.pDbcInfo->can(Capability::AnonBlockAsCall);
    default: return false;
  }
}

// The orientation and offset as the cursor manager is to see them, in the order the rules go.
std::optional<Msg> requestOf(const cliStmt& stmt, const ScrollCall& call, FetchRequest& request) {
  const Orientation* orientation = orientationOf(call.orientation);
  if (!orientation) return Msg::InvalidFetchType;
  request = {orientation->type, call.offset};
  if (call.orientation == SQL_FETCH_BOOKMARK) {
    if (const auto refused = jumpToBookmark(stmt, call, request)) return refused;
  }
  if (call.orientation != SQL_FETCH_NEXT && !isScrollable(stmt)) return Msg::InvalidFetchType;
  if (!scrollsOverType(stmt)) return Msg::InvalidCursorState;
  return std::nullopt;
}

// Rows that a bookmark may name: the highest one that a fetch has delivered.
void noteDelivered(cliStmt& stmt, int64_t rowsFetched) {
  const CCB* ccb = stmt.pCCB;
  if (!ccb || rowsFetched < 1 || ccb->iRowSetStart < 1) return;
  stmt.highestRowDelivered =
      std::max(stmt.highestRowDelivered, ccb->iRowSetStart + rowsFetched - 1);
}

// SQLExtendedFetch's statuses are its own arguments, which its trace shows row by row.
void traceStatuses(const ScrollCall& call) {
  if (!isTracing() || !call.rowStatus || !call.rowsFetched) return;
  for (SQLULEN row = 0; row < *call.rowsFetched; ++row) {
    const String name = "rgfRowStatus[" + String(std::to_string(row + 1)) + "]";
    traceItems(
        [&](TraceArgs& t) { t.symbol(name.c_str(), ConstKind::RowStatus, call.rowStatus[row]); });
  }
}

// ---- The step to a row in hand ----

// What a step needs of the statement that only a call on the general lane or a fetch's general
// path changes: a cursor that changes nothing over a type that scrolls (so that SQLFetchScroll's
// next rowset needs no other rule for a row stepped to), a rowset of one row, no time-out,
// asynchronous call, locator, kept output value or bookmark to serve, and a session to read from.
// The cursor is open, so its attributes are those it opened with. Only a bind-out, which changes
// the cursor's state, receives locators.
bool statementSteps(const cliStmt& stmt) {
  const cliStmtOptions& options = stmt.stmtOptions;
  const cliDescriptor& ard = *stmt.pARD;
  const bool bookmarkBound =
      options.iUseBookmarks != SQL_UB_OFF && !ard.app.empty() && ard.app[0].pBuffer;
  return stmt.isCursorOpen() && scrollsOverType(stmt) && stmt.pDbcInfo->pConHandle &&
         ard.uiArraySize == 1 && options.iQueryTimeout == 0 && !options.fAsyncEnable &&
         options.fRetrieveData && stmt.pLocatorList.iLocatorColumns == 0 &&
         stmt.iLocatorsToFree == 0 && stmt.pLocatorList.entries.empty() &&
         stmt.pStreamOutList.empty() && !bookmarkBound &&
         !options.flOpenCursorAttrs.any({CursorAttr::Updatable, CursorAttr::Deletable});
}

// A fetch reports no row count. The fast lane keeps the one that the last call left, and an open
// grants SQLFetch's: the first fetch after a call on the general lane, which works out the step's
// conditions or takes the general path, leaves 0 in place of the open's.
void leaveNoRowCount(cliStmt& stmt) { stmt.diag.lRowCount = 0; }

// Worked out for the cursor, and again after any call on the general lane or any change of the
// cursor's state but a step: the statement's conditions, and the plan that the cursor's bind-out
// kept standing for the bindings. A forward-only cursor steps to the next row received; a static
// one that holds its rows, and whose fetches ask no sensitivity of their own, to any row it holds.
void holdStepConditions(cliStmt& stmt, CCB& ccb, uint64_t generalCalls) {
  leaveNoRowCount(stmt);
  CLI_retrReadyFirstStep(stmt, ccb);
  const bool scrollable = stmt.stmtOptions.flOpenCursorAttrs.has(CursorAttr::Scrollable);
  // Only a cursor that may step has its columns planned here: a scrolled one whose fetches go to
  // the server leaves them to its bind-out.
  const bool mayStep =
      statementSteps(stmt) &&
      (!scrollable || (stmt.stmtOptions.iFetchSensitivity == 0 && csmHeldRowsStep(ccb)));
  const bool steps = mayStep && CLI_boPlanSteps(stmt, ccb);
  stmt.stepConditions = {.heldAt = generalCalls,
                         .cursor = &ccb,
                         .cursorChanges = ccb.iStateChanges,
                         .steps = steps && !scrollable,
                         .scrollsHeld = steps && scrollable,
                         .commitsAtEnd = commitsAtEnd(stmt)};
}

// The same for a scrolled fetch of a static cursor to a row that it holds in memory: no request,
// and no general bind-out.
[[gnu::noinline]] bool stepToHeldRow(cliStmt& stmt, const FetchRequest& request) {
  const StepConditions* held = stepConditionsOf(stmt);
  return held && held->scrollsHeld && CLI_boStepToHeldRow(stmt, *stmt.pCCB, request);
}

// The end of the data met by a step, in rows that the driver built: no request, and no bind-out.
// Only while the connection holds its requests for the next exchange, as it does all the while a
// catalog call's rows are read under autocommit: a fetch's request scope then leaves the queue as
// it stands, as this does.
bool stepToEndInHand(cliStmt& stmt) {
  const StepConditions* held = stepConditionsOf(stmt);
  if (!held || !held->steps) return false;
  zn8UCinterface& uci = *stmt.pDbcInfo->pConHandle;
  return uci.request.has(RequestFlag::Chain) && csmStepToEndInHand(uci, *stmt.pCCB);
}

// What the general path leaves for a rowset of one row that met the end of the data.
[[gnu::noinline]] SQLRETURN settleEndInHand(cliStmt& stmt, FetchKind by) {
  leaveNoRowCount(stmt);
  if (by != FetchKind::Fetch) stmt.sLastFetch = by;
  CLI_getdataResetForFetch(stmt);
  stmt.iSetPosRow = 0;
  stmt.positioned.changedValues.clear();
  stmt.fPrepareRefused = false;
  if (SQLUSMALLINT* status = stmt.pIRD->pArrayStatusPtr) *status = SQL_ROW_NOROW;
  if (SQLULEN* rowsFetched = stmt.pIRD->pRowsProcessedPtr) *rowsFetched = 0;
  stmt.flCursor.set(CursorFlag::EndOfData);
  stmt.flState.clear(cliStmtState::Fetched);
  return SQL_NO_DATA;
}

// What a fetch of a rowset came to, by the cursor manager.
struct Fetched {
  SQLRETURN rc = SQL_SUCCESS;
  int64_t rowsFetched = 0;
  bool hadCursor = false;
  bool held = false;  // the cursor, as it was before the fetch, is held over a commit
};

// What every fetch of a rowset leaves: the rows fetched, the statement's state and the monitor's
// count, and the commit at the end of the data under autocommit.
SQLRETURN settleRowset(cliStmt& stmt, const RowsetFetch& fetch, const Fetched& fetched) {
  SQLRETURN rc = fetched.rc;
  if (fetch.rowsFetched) *fetch.rowsFetched = SQLULEN(fetched.rowsFetched);
  if (SQL_SUCCEEDED(rc)) {
    stmt.sLastFetch = fetch.by;
    stmt.flState.set(cliStmtState::Fetched);
    noteDelivered(stmt, fetched.rowsFetched);
    if (fetch.request.type == FetchType::Next && CLI_cscIsActive(*stmt.pDbcInfo))
      CLI_cscAddFetchedRows(stmt, fetched.rowsFetched);
  } else if (rc == SQL_NO_DATA || rc == SQL_ERROR) {
    stmt.flState.clear(cliStmtState::Fetched);
  }
  const bool shortRowset = fetched.rowsFetched < fetch.rows;
  // A warning is a successful fetch, and the application has no other sign to commit on.
  if (SQL_SUCCEEDED(rc) && commitsAtEndOfData(stmt, fetched.hadCursor, shortRowset))
    rc = worse(rc, commitAtEndOfData(stmt, fetched.held));
  return rc;
}

// The general path: a request scope and the cursor manager's fetch.
[[gnu::noinline]] SQLRETURN fetchRowset(cliStmt& stmt, const RowsetFetch& fetch) {
  leaveNoRowCount(stmt);
  cliDbc& dbc = *stmt.pDbcInfo;
  SQLRETURN freed = SQL_SUCCESS;
  if (dbc.options.stmtOptionFlags.has(ConnOption::FreeLocatorsOnFetch) &&
      stmt.iLocatorsToFree > 0) {
    freed = CLI_sqlFreeLocators(stmt, stmt.diag);
    if (failed(freed)) return freed;
  }
  if (fetch.by != FetchKind::Fetch) stmt.sLastFetch = fetch.by;
  Fetched fetched{.hadCursor = stmt.pCCB != nullptr,
                  .held = cursorAttributes(stmt).has(CursorAttr::WithHold)};
  CLI_getdataResetForFetch(stmt);
  // The cursor stands on the first row of the rowset that it fetches, which it delivers anew.
  stmt.iSetPosRow = 0;
  stmt.positioned.changedValues.clear();
  fetched.rc = CLI_sqlFetch(stmt, fetch.request, fetch.rows, &fetched.rowsFetched, fetch.rowStatus,
                            dbc.sqlcaConn, stmt.diag);
  if (SQL_SUCCEEDED(fetched.rc)) CLI_scrolTraceRowset(stmt, fetched.rowsFetched);
  return worse(freed, settleRowset(stmt, fetch, fetched));
}

SQLRETURN scroll(cliStmt& stmt, const ScrollCall& call) {
  FetchRequest request;
  if (const auto refused = requestOf(stmt, call, request)) return fail(stmt.diag, *refused);
  if (call.by == FetchKind::FetchScroll && stepToHeldRow(stmt, request))
    return settleStep(stmt, call.by, Stepped::Held);
  const SQLRETURN rc = CLI_retrFetchRowset(stmt, {.by = call.by,
                                                  .request = request,
                                                  .rows = call.rows,
                                                  .rowStatus = call.rowStatus,
                                                  .rowsFetched = call.rowsFetched});
  if (SQL_SUCCEEDED(rc) && call.by == FetchKind::ExtendedFetch) traceStatuses(call);
  return rc;
}

// ---- The state each export needs ----

bool executed(const cliStmt& stmt) { return stmt.flState.has(cliStmtState::Executed); }

bool lastFetchedBy(const cliStmt& stmt, Flags<FetchKind> kinds) {
  return stmt.isCursorOpen() && kinds.has(stmt.sLastFetch);
}

constexpr StateCheck<cliStmt> scrollsAfterItsKind{
    [](const cliStmt& stmt) {
      return executed(stmt) && !lastFetchedBy(stmt, FetchKind::ExtendedFetch);
    },
    Msg::FunctionSequenceError};

constexpr StateCheck<cliStmt> extendedAfterItsKind{
    [](const cliStmt& stmt) {
      using enum FetchKind;
      return executed(stmt) && !lastFetchedBy(stmt, {Fetch, FetchScroll, BulkOperations});
    },
    Msg::FunctionSequenceError};

}  // namespace

void CLI_retrReadyFirstStep(cliStmt& stmt, CCB& ccb) {
  if (ccb.iRowSetStart != beforeFirstRow || !ccb.pResultDD || ccb.pResultDD->lobCount != 0 ||
      isScrollable(stmt))
    return;
  CLI_sqlChooseOverrides(stmt, ccb);
  csmReadyFirstStep(ccb);
}

SQLRETURN CLI_retrFetchRowset(cliStmt& stmt, const RowsetFetch& fetch) {
  return fetchRowset(stmt, fetch);
}

void CLI_retrHoldStepConditions(cliStmt& stmt, CCB& ccb, uint64_t generalCalls) {
  holdStepConditions(stmt, ccb, generalCalls);
}

SQLRETURN CLI_retrCommitAfterStep(cliStmt& stmt) {
  if (!commitsAtEndOfData(stmt, /*hadCursor=*/true, /*shortRowset=*/false)) return SQL_SUCCESS;
  return commitAtEndOfData(stmt, cursorAttributes(stmt).has(CursorAttr::WithHold));
}

SQLRETURN CLI_retrFetchNext(cliStmt& stmt, FetchKind by, int64_t offset) {
  if (stepToRowInHand(stmt)) return settleStep(stmt, by, Stepped::Next);
  return CLI_retrFetchNextAfterStep(stmt, by, offset);
}

SQLRETURN CLI_retrFetchNextAfterStep(cliStmt& stmt, FetchKind by, int64_t offset) {
  if (stmt.stepConditions.scrollsHeld && stepToHeldRow(stmt, {FetchType::Next, offset}))
    return settleStep(stmt, by, Stepped::HeldForward);
  // SQLFetchScroll's next rowset is SQLFetch's, on a statement whose type scrolls: the rules of
  // the other orientations have nothing to say of it. A cursor that steps is over such a type.
  if (by == FetchKind::FetchScroll && !scrollsOverType(stmt))
    return fail(stmt.diag, Msg::InvalidCursorState);
  if (stepToEndInHand(stmt)) return settleEndInHand(stmt, by);
  return fetchRowset(stmt, {.by = by,
                            .request = {FetchType::Next, offset},
                            .rows = int64_t(stmt.pARD->uiArraySize),
                            .rowStatus = stmt.pIRD->pArrayStatusPtr,
                            .rowsFetched = stmt.pIRD->pRowsProcessedPtr});
}

// The exports' workers and traces, which capture nothing: the frame hands them the arguments, and
// the worker that the listener thread runs owns copies of them, the offset at its full width. The
// next rowset's worker is kept in line with the export, so that the common call has no frame of
// its own. On the fast lane it is handed what the call knows of its conditions.
struct FetchScrollWorker {
  [[gnu::always_inline]] SQLRETURN operator()(cliStmt& stmt, SQLUSMALLINT orientation,
                                              int64_t offset) const {
    if (orientation == SQL_FETCH_NEXT) return fetchNextRowset(stmt, FetchKind::FetchScroll, offset);
    return scrolled(stmt, orientation, offset);
  }
  [[gnu::always_inline]] SQLRETURN operator()(cliStmt& stmt, PlainCall plain,
                                              SQLUSMALLINT orientation, int64_t offset) const {
    if (orientation != SQL_FETCH_NEXT) return scrolled(stmt, orientation, offset);
    stmt.nextRowsetOffset = offset;
    return fetchNextRowset(stmt, FetchKind::FetchScroll, plain, stmt.nextRowsetOffset);
  }
  static SQLRETURN scrolled(cliStmt& stmt, SQLUSMALLINT orientation, int64_t offset) {
    return scroll(stmt, {.by = FetchKind::FetchScroll,
                         .orientation = orientation,
                         .offset = offset,
                         .rows = int64_t(stmt.pARD->uiArraySize),
                         .rowStatus = stmt.pIRD->pArrayStatusPtr,
                         .rowsFetched = stmt.pIRD->pRowsProcessedPtr});
  }
};

constexpr auto fetchScrollTrace = [](TraceArgs& t, SQLHSTMT hStmt, SQLUSMALLINT orientation,
                                     int64_t offset) {
  t.handle("hStmt", hStmt)
      .symbol("fFetchType", ConstKind::FetchOrientation, orientation)
      .integer("iFetchOffset", offset);
};

constexpr auto extendedFetchWorker = [](cliStmt& stmt, SQLUSMALLINT orientation, int64_t row,
                                        SQLULEN* pcRow, SQLUSMALLINT* rgfRowStatus) {
  return scroll(stmt, {.by = FetchKind::ExtendedFetch,
                       .orientation = orientation,
                       .offset = row,
                       .rows = stmt.stmtOptions.iRowsetSize,
                       .rowStatus = rgfRowStatus,
                       .rowsFetched = pcRow});
};

constexpr auto extendedFetchTrace = [](TraceArgs& t, SQLHSTMT hStmt, SQLUSMALLINT orientation,
                                       int64_t row, SQLULEN* pcRow, SQLUSMALLINT* rgfRowStatus) {
  t.handle("hStmt", hStmt)
      .symbol("fFetchType", ConstKind::FetchOrientation, orientation)
      .integer("iRow", row)
      .outInteger("pcRow", reinterpret_cast<SQLLEN*>(pcRow))
      .pointer("rgfRowStatus", rgfRowStatus);
};

}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT hStmt, SQLSMALLINT fFetchType, SQLLEN iFetchOffset) {
  static constexpr Call<cliStmt> call{
      Api::FetchScroll,
      {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning, Check::noDataNeeded,
       Check::noOpenCompound, scrollsAfterItsKind, Check::cursorOpen},
      {Trait::Asynchronous, Trait::Monitored}};
  return onLaneStatement(call, hStmt, FetchScrollWorker{}, fetchScrollTrace,
                         static_cast<SQLUSMALLINT>(fFetchType), int64_t(iFetchOffset));
}

SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT hStmt, SQLUSMALLINT fFetchType, SQLLEN iRow,
                                   SQLULEN* pcRow, SQLUSMALLINT* rgfRowStatus) {
  static constexpr Call<cliStmt> call{
      Api::ExtendedFetch,
      {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning, Check::noDataNeeded,
       Check::noOpenCompound, extendedAfterItsKind, Check::cursorOpen},
      {Trait::Asynchronous, Trait::Monitored}};
  return onLaneStatement(call, hStmt, extendedFetchWorker, extendedFetchTrace, fFetchType,
                         int64_t(iRow), pcRow, rgfRowStatus);
}
}
