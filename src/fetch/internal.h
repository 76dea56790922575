// What the files of this folder share.
#pragma once

#include <string_view>

#include "api/frame.h"
#include "callback/output.h"
#include "convert/convert.h"
#include "csm/csm.h"
#include "fetch/fetch.h"
#include "monitor/monitor.h"
#include "platform/drda/drda.h"
#include "request/request.h"

namespace zn8 {

// ---- State checks that several functions share, in the order they are made ----

extern const StateCheck<cliStmt> preparedOrExecuted;  // HY010

// ---- The statement and its cursor ----

bool serverOffers(const cliDbc& dbc, ServerFeature feature);

// The actual word of the open cursor, else the one that the statement asks for. Inline, as every
// SQLGetData reads it.
inline Flags<CursorAttr> cursorAttributes(const cliStmt& stmt) {
  if (stmt.isCursorOpen()) return stmt.stmtOptions.flOpenCursorAttrs;
  return requestedCursorAttributes(stmt);
}
// Whether statements of this type may have a result set.
bool mayHaveResult(const cliStmt& stmt);

// ---- Fetching ----

// One rowset, whichever export asked for it.
struct RowsetFetch {
  FetchKind by;  // the function that fetches, which the cursor then remembers
  FetchRequest request;
  int64_t rows;
  SQLUSMALLINT* rowStatus;
  SQLULEN* rowsFetched;
};
SQLRETURN CLI_retrFetchRowset(cliStmt& stmt, const RowsetFetch& fetch);
// The next rowset of SQLFetch or SQLFetchScroll(SQL_FETCH_NEXT), of the statement's size into its
// status and count: a rowset of one row that lies in hand is stepped to.
SQLRETURN CLI_retrFetchNext(cliStmt& stmt, FetchKind by, int64_t offset = 0);
// The same for a fetch that could not step to a row in hand.
SQLRETURN CLI_retrFetchNextAfterStep(cliStmt& stmt, FetchKind by, int64_t offset);

// ---- The step to a row in hand, inline in the exports that fetch the next row ----

// Works out the conditions of a step for the statement's cursor, at the count `generalCalls`.
[[gnu::noinline]] void CLI_retrHoldStepConditions(cliStmt& stmt, CCB& ccb, uint64_t generalCalls);
// The commit at the end of the data that a stepped fetch may take the last row of.
[[gnu::noinline]] SQLRETURN CLI_retrCommitAfterStep(cliStmt& stmt);

// The end of the data has come with the rows received, so that a fetch may have taken the last
// of them.
inline bool endReceived(const CCB& ccb) {
  return ccb.is(CursorState::EndOfData) || ccb.bfState2.has(CursorState2::FetchedToEnd);
}

// The step that a fetch settles: to the next row of a forward-only cursor (StepConditions::steps),
// on the general lane or on the fast one (`NextPlain`, which no monitoring library watches), or to
// a row that a scrollable cursor holds (StepConditions::scrollsHeld), forward or not.
enum class Stepped { Next, NextPlain, HeldForward, Held };

// What every fetch of a rowset leaves, for a row stepped to: the rows fetched, the statement's
// state and the monitor's count of rows fetched forward, and the commit at the end of the data
// under autocommit. Only a scrollable cursor's rows may be named by a bookmark, so only its steps
// note the highest row delivered.
[[gnu::always_inline]] inline SQLRETURN settleStep(cliStmt& stmt, FetchKind by, Stepped stepped) {
  // What SQLGetData has read of the last row is forgotten, when it has read any.
  if (stmt.pGetDataState || !stmt.getDataStates.empty()) CLI_getdataResetForFetch(stmt);
  // Read after the reset's call, so that the cursor needs no register kept across it.
  const CCB& ccb = *stmt.pCCB;
  if (SQLULEN* rowsFetched = stmt.pIRD->pRowsProcessedPtr) *rowsFetched = 1;
  stmt.iSetPosRow = 0;
  stmt.sLastFetch = by;
  stmt.flState.set(cliStmtState::Fetched);
  stmt.flCursor.clear(CursorFlag::EndOfData);
  if (stepped == Stepped::HeldForward || stepped == Stepped::Held)
    stmt.highestRowDelivered = std::max(stmt.highestRowDelivered, ccb.iRowSetStart);
  if (stepped != Stepped::Held && stepped != Stepped::NextPlain && CLI_cscIsActive(*stmt.pDbcInfo))
      [[unlikely]]
    CLI_cscAddFetchedRows(stmt, 1);
  if (!stmt.stepConditions.commitsAtEnd || !endReceived(ccb)) [[likely]]
    return SQL_SUCCESS;
  return CLI_retrCommitAfterStep(stmt);
}

// The same for a fetch that neither traces nor probes, at the connection's count of general calls
// `generalCalls`.
[[gnu::always_inline]] inline const StepConditions* untracedStepConditionsOf(
    cliStmt& stmt, CCB* const ccb, uint64_t generalCalls) {
  if (!ccb) return nullptr;
  const cliDbc& dbc = *stmt.pDbcInfo;
  // Rows that the driver built are fetched without a request, so what the connection waits for,
  // a close held for its next exchange among it, is no concern of theirs.
  if (dbc.replyQueue.holdsAny() && !ccb->is(CursorState::ClientBuilt)) return nullptr;
  const StepConditions& held = stmt.stepConditions;
  if (held.heldAt != generalCalls || held.cursor != ccb || held.cursorChanges != ccb->iStateChanges)
      [[unlikely]]
    CLI_retrHoldStepConditions(stmt, *ccb, generalCalls);
  return &held;
}

// The conditions of a step, held for the statement's cursor: none for a fetch that is the general
// path's whatever its rows, as one that traces, or that the connection's replies wait on.
[[gnu::always_inline]] inline const StepConditions* stepConditionsOf(cliStmt& stmt) {
  constexpr uint64_t tracedOrProbed =
      uint64_t(CallCondition::Traced) | uint64_t(CallCondition::Probed);
  // The word is read once: what it says of the traces and of the count is of one moment.
  const uint64_t conditions = callConditions.load(std::memory_order_relaxed);
  if ((conditions & tracedOrProbed) != 0) return nullptr;
  return untracedStepConditionsOf(stmt, stmt.pCCB, generalCallsOf(*stmt.pDbcInfo, conditions));
}

// Moves the cursor to the next row without a request, when the rowset is of one row that lies
// whole in the rows received and the fetch needs nothing that only the general path does: no LOB,
// no row of the client's, no SQLCA of the row's, no conversion that warns, no trace or probe,
// nothing that the connection is waiting for and no locator to let go of. False, having changed
// nothing, when the fetch is the general path's.
[[gnu::always_inline]] inline bool stepToRowInHand(cliStmt& stmt) {
  const StepConditions* held = stepConditionsOf(stmt);
  return held && held->steps && CLI_boStepToRowInHand(stmt, *stmt.pCCB);
}

// The offset of SQLFetch's next rowset, which has none.
inline constexpr int64_t noOffset = 0;

// SQLFetch's and SQLFetchScroll(SQL_FETCH_NEXT)'s next rowset, a row in hand stepped to in the
// export itself.
[[gnu::always_inline]] inline SQLRETURN fetchNextRowset(cliStmt& stmt, FetchKind by,
                                                        int64_t offset = 0) {
  if (stepToRowInHand(stmt)) [[likely]]
    return settleStep(stmt, by, Stepped::Next);
  return CLI_retrFetchNextAfterStep(stmt, by, offset);
}

// The same on the fast lane, whose word of call conditions and count of general calls the step's
// conditions are read at. The offset is read only where the step is not taken: an export that
// keeps it in the statement meanwhile keeps no register for it across the step.
[[gnu::always_inline]] inline SQLRETURN fetchNextRowset(cliStmt& stmt, FetchKind by,
                                                        PlainCall plain,
                                                        const int64_t& offset = noOffset) {
  const StepConditions* held = untracedStepConditionsOf(stmt, stmt.pCCB, plain.generalCalls);
  if (held && held->steps && CLI_boStepToRowInHand(stmt, *stmt.pCCB)) [[likely]]
    return settleStep(stmt, by, Stepped::NextPlain);
  return CLI_retrFetchNextAfterStep(stmt, by, offset);
}

// Traces the bound values of the first `rows` rows of the rowset, while a trace is on.
void CLI_scrolTraceRowset(const cliStmt& stmt, int64_t rows);

// ---- SQLGetData ----

// The connection's and the statement's states that refuse SQLGetData, in their order. The export's
// frame runs them, and its fast lane's grant stands for them: only a call that takes the general
// lane changes what they read.
inline constexpr StateCheck<cliStmt> getDataStateChecks[] = {
    Check::sessionAlive,
    Check::noOpenChain,
    Check::noLoadRunning,
    Check::noDataNeeded,
    {[](const cliStmt& stmt) { return stmt.stmtOptions.fRetrieveData; },
     Msg::FunctionSequenceError},
    Check::noOpenCompound};

// Every refusal of SQLGetData, the frame's state checks' as the worker's own, is about the column
// asked for and no row.
constexpr RecordPlace aboutGetDataColumn(SQLUSMALLINT column) { return {unknownRow, column}; }

// A terminator of the application's text takes at most two bytes.
inline constexpr size_t widestTerminator = 2;

// SQLGetData the general way, under the export's frame, which has run the state checks: each rule
// of the call in its order, then the value from the row, in pieces where it doesn't fit.
[[gnu::noinline]] SQLRETURN CLI_getdataGeneral(cliStmt& stmt, SQLUSMALLINT column,
                                               const GetDataTarget& target);

// ---- Descriptions ----

enum class Asker { DescribeCol, ColAttribute };

// The data descriptor that describes the result, after asking the server for one at `level` if
// need be. Null after an error, whose code is in `rc`; `rc` may also be a warning.
const dataDescriptor* chooseDescription(cliStmt& stmt, Asker asker, DescribeLevel level,
                                        SQLRETURN& rc);

inline bool isBetween(SqlddType type, SqlddType first, SqlddType last) {
  return baseType(type) >= first && baseType(type) <= last;
}

// The column size and decimal digits of SQLDescribeCol, also reported by column attributes.
int64_t columnSizeOf(const cliDbc& dbc, const DDEntry& entry);
int64_t decimalDigitsOf(const cliDbc& dbc, const DDEntry& entry);

// The name of column `column` (from 1), with its code page.
struct NamedText {
  std::string_view text;  // a name that lives elsewhere
  CodePage codePage;
  String own;  // or a name that the driver made, which moves with the record

  std::string_view view() const { return own.empty() ? text : std::string_view(own); }
};
NamedText columnName(const cliStmt& stmt, const dataDescriptor& description, size_t column);
// The code page of the names in a description: its own, else the client's, else the local one.
CodePage nameCodePageOf(const cliDbc& dbc, const dataDescriptor& description);

// Copies a text out to the application; a cut posts 01004 for `column`.
SQLRETURN copyOut(cliStmt& stmt, const OutText& out, std::string_view text, CodePage source,
                  int32_t column);

// The arguments that SQLBindCol and SQLGetData trace alike: the column and the application's
// buffer for it.
inline TraceArgs& traceColumnBuffer(TraceArgs& t, SQLHSTMT hStmt, SQLUSMALLINT iCol,
                                    SQLSMALLINT fCType, SQLPOINTER rgbValue, SQLLEN cbValueMax,
                                    SQLLEN* pcbValue) {
  return t.handle("hStmt", hStmt)
      .integer("iCol", iCol)
      .symbol("fCType", ConstKind::CType, fCType)
      .pointer("rgbValue", rgbValue)
      .integer("cbValueMax", cbValueMax)
      .pointer("pcbValue", pcbValue);
}

}  // namespace zn8
