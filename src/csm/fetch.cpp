// One fetch: finds the rowset's first row, lets go of what has been read, and runs the bind-out.
#include <algorithm>

#include "csm/internal.h"
#include "platform/sqlcode.h"

namespace zn8 {
namespace {

constexpr std::string_view fetchModule = "SQLCSMFE";
constexpr size_t toleratedErrorFlag = 5;  // among the warning flags

void beginFetch(zn8UCinterface& uci, CCB& ccb, const FetchRequest& fetch) {
  ccb.fetchHistory[0] = {fetch.type, fetch.offset, uci.rowLimit};
  ccb.fetchHistory[1] = {};
  ccb.iFreeRefRequests = 0;
  ccb.pColumnCache.clear();
  ccb.bfState.clear(CursorState::OnOneRow);
  ccb.bfState2.clear(CursorState2::ReachesInsertedRows);
  ccb.bfState2.assign(CursorState2::MeasureOnly, fetch.flags.has(FetchFlag::PositionOnly));
  uci.replyInfo.clear({ReplyInfo::HasSqlca, ReplyInfo::SqlcaReported});
}

// Binds the rowset, or one of its rows, again from the buffers.
Zrc csmRebindRowset(zn8UCinterface& uci, CCB& ccb, const FetchRequest& fetch) {
  const bool oneRow = fetch.type == FetchType::RefreshRow;
  const int64_t first = oneRow ? fetch.offset : 0;
  if (ccb.iRowSetStart < 1 || first < 0 || first >= ccb.iRowSetSize) {
    return Zrc::InvalidCursorRequest;
  }
  if (oneRow) {
    ccb.iCurrentRow = first;
    ccb.iRowPiece = 0;
  }
  ScopedFlag rebinding(ccb.bfState, CursorState::Rebinding);
  ScopedFlag onOneRow(ccb.bfState, CursorState::OnOneRow, oneRow);
  ScopedValue reader(ccb.reader, ccb.pRowHandles[first].start);
  return bindOut(uci, ccb, oneRow ? 1 : ccb.iRowSetSize);
}

void releaseOldData(zn8UCinterface& uci, CCB& ccb, const FetchPlan& plan) {
  if (ccb.pDataInfoList && !ccb.pDataInfoList->entries.empty()) {
    csmReleaseRowLobData(uci, *ccb.pDataInfoList);
  }
  if (ccb.is(CursorState::ServerMoved) && holdsRows(ccb)) forgetRowsAfterHeldOnes(ccb);
  if (plan.discard) {
    ccb.bfState.clear({CursorState::EndOfData, CursorState::ServerMoved});
    ccb.reader = {ccb.receivedData.nextNumber()};
    ccb.lobValues.clear();
  }
  if (ccb.is(CursorState::Prefetched) || ccb.reader.inserted || holdsRows(ccb)) return;
  ccb.receivedData.releaseBefore(ccb.reader.iCDBNumber);
  std::erase_if(ccb.lobValues, [](const LobValue& value) { return value.row != 0; });
}

// Puts the reader on the rowset's first row.
Zrc locateFirstRow(zn8UCinterface& uci, CCB& ccb, const FetchPlan& plan) {
  if (ccb.isInsertedRow(plan.start)) {
    ccb.reader = csmFindRowHandle(ccb, plan.start).start;
    return Zrc::Ok;
  }
  ccb.bfState2.assign(CursorState2::ReachesInsertedRows,
                      ccb.isInsertedRow(plan.start + plan.rows - 1));
  if (plan.held) {
    if (const Zrc rc = holdRowsTo(uci, ccb, plan.start + plan.rows - 1); failed(rc)) return rc;
    if (plan.start > ccb.heldRows.size()) return Zrc::NoMoreRows;
    return serveHeldRows(uci, ccb, plan.start,
                         std::min(plan.rows, ccb.heldRows.size() - plan.start + 1));
  }
  if (ccb.is(CursorState::Prefetched)) {
    const int64_t index = plan.start - ccb.iFirstPrefetched;
    if (index < 0 || index >= std::ssize(ccb.pPrefetchRows)) return Zrc::InvalidCursorRequest;
    ccb.reader = ccb.pPrefetchRows[index].start;
    return Zrc::Ok;
  }
  while (dataAt(ccb, ccb.reader).empty()) {
    if (const Zrc rc = requestMore(uci, plan.request); failed(rc)) return rc;
  }
  return Zrc::Ok;
}

// The data ended after `rows` rows of the rowset.
void noteEndOfData(CCB& ccb, const FetchPlan& plan, int64_t rows) {
  ccb.iRowSetSize = rows;
  ccb.iNextBindout = afterLastRow;
  if (!ccb.keepsPositions()) {
    // The end came among the rows, not as the reply's end.
    if (rows == 0) noteEndReached(ccb, plan.request);
    return;
  }
  // A jump that finds no row may have landed anywhere beyond the end.
  const bool sizeFollows = rows > 0 || plan.start == 1 || !plan.discard;
  if (ccb.iResultSetSize == unknownSize && sizeFollows) ccb.iResultSetSize = plan.start + rows - 1;
  if (rows == 0) ccb.iRowSetStart = afterLastRow;
}

// The server's rows ended inside a rowset that reaches the rows added on the client: the rowset
// goes on with them, read under their own description.
Zrc bindAddedRows(zn8UCinterface& uci, CCB& ccb, const FetchPlan& plan, Zrc rc) {
  const int64_t bound = uci.rowLimit;
  const int64_t next = plan.start + bound;
  if (!isEndOfData(rc) || !ccb.bfState2.has(CursorState2::ReachesInsertedRows) ||
      !ccb.isInsertedRow(next) || bound >= plan.rows) {
    return rc;
  }
  forgetReplySqlca(uci);
  ccb.reader = csmFindRowHandle(ccb, next).start;
  ScopedValue alreadyBound(ccb.iRowsBound, bound);
  return bindOut(uci, ccb, plan.rows);
}

// The rows held end where the data end, so a rowset that goes beyond them ends there too, and is
// never read on into buffers that a later request brought.
Zrc bindHeldRowset(zn8UCinterface& uci, CCB& ccb, const FetchPlan& plan) {
  const int64_t rows = std::min(plan.rows, ccb.heldRows.size() - plan.start + 1);
  csmAllocRowArrays(ccb, rows);
  ccb.iNextBindout = plan.start;
  // Most rows held have no conditions, which then cost nothing.
  const bool conditions = !ccb.heldConditions.empty();
  if (conditions) [[unlikely]]
    ccb.bfState2.set(CursorState2::BindsHeldRows);
  const Zrc rc = bindOut(uci, ccb, rows);
  if (conditions) [[unlikely]]
    ccb.bfState2.clear(CursorState2::BindsHeldRows);
  ccb.iRowsDelivered += ccb.iRowSetSize;
  if (failed(rc)) return rc;
  if (rows < plan.rows) noteEndOfData(ccb, plan, rows);
  return Zrc::Ok;
}

Zrc bindRowset(zn8UCinterface& uci, CCB& ccb, const FetchPlan& plan) {
  if (plan.held) return bindHeldRowset(uci, ccb, plan);
  csmAllocRowArrays(ccb, plan.rows);
  const DataPosition first = ccb.reader;
  ccb.iNextBindout = plan.start;
  const Zrc rc = bindAddedRows(uci, ccb, plan, bindOut(uci, ccb, plan.rows));
  ccb.iRowsDelivered += ccb.iRowSetSize;

  if (isEndOfData(rc)) {
    noteEndOfData(ccb, plan, uci.rowLimit);
    if (uci.rowLimit == 0) return rc;
    forgetReplySqlca(uci);
    return Zrc::Ok;
  }
  // A bind-out that gave up in the middle of a row leaves the rowset to be read again.
  if (failed(rc) && ccb.iNextBindout == plan.start) {
    ccb.reader = first;
    ccb.iRowSetSize = 0;
  }
  return rc;
}

Zrc readListedReferences(zn8UCinterface& uci, CCB& ccb) {
  if (!ccb.pDataInfoList || ccb.pDataInfoList->readAtFetch.empty()) return Zrc::Ok;
  for (size_t index : std::exchange(ccb.pDataInfoList->readAtFetch, {})) {
    DataInfo& entry = ccb.pDataInfoList->entries[index];
    if (const Zrc rc = csmRequestLobChunk(uci, entry); failed(rc)) return rc;
    if (const Zrc rc = csmTakeNextLobValue(uci, entry, ccb.lobValues.back()); failed(rc)) return rc;
    if (ccb.is(CursorState::Ended)) return reportEndedCursor(uci, ccb);
  }
  return Zrc::Ok;
}

Zrc closeAtEnd(zn8UCinterface& uci, CCB& ccb) {
  if (!ccb.bfState2.has(CursorState2::CloseAtEnd) || ccb.bfState2.has(CursorState2::EndSearched)) {
    return Zrc::Ok;
  }
  return ccb.iNextBindout == afterLastRow ? csmSendCloseQuery(uci, ccb)
                                          : csmCloseIfEndFound(uci, ccb);
}

// A cursor that names its rows by number can leave the server where it is.
Zrc moveToEnd(zn8UCinterface& uci, CCB& ccb, const FetchPlan& plan) {
  ccb.iNextBindout = plan.start;
  if (ccb.keepsPositions()) return Zrc::NoMoreRows;
  FetchRequest request = plan.request;
  request.flags.set(FetchFlag::PositionOnly);
  const Zrc rc = csmRequestRows(uci, request);
  return failed(rc) ? rc : Zrc::NoMoreRows;
}

// The server stands on the last row of those it sent, unless it stands on the rowset's first.
void noteServerOnLastRow(CCB& ccb, int64_t rows) {
  if (!ccb.standsOnRowset()) ccb.iServerRowInRowset = std::max<int64_t>(rows - 1, 0);
}

// The rowset of the last fetch is let go of, for the plan's.
void beginRowset(zn8UCinterface& uci, CCB& ccb, const FetchPlan& plan) {
  ccb.iRowSetStart = plan.start;
  ccb.iCurrentRow = 0;
  ccb.iServerRowInRowset = 0;
  uci.rowLimit = plan.rows;
  releaseOldData(uci, ccb, plan);
  ccb.iRowSetSize = 0;
}

Zrc fetchRowset(zn8UCinterface& uci, CCB& ccb, const FetchPlan& plan) {
  beginRowset(uci, ccb, plan);
  if (plan.start < 1) return moveToEnd(uci, ccb, plan);

  const bool onlyMoves = ccb.isScrollable() && plan.request.flags.has(FetchFlag::PositionOnly) &&
                         plan.discard && !ccb.isInsertedRow(plan.start);
  if (onlyMoves || ccb.is(CursorState::NoBindOut)) {
    if (ccb.is(CursorState::EndOfData)) return Zrc::NoMoreRows;
    if (onlyMoves) {
      ccb.bfState.set(CursorState::ServerMoved);
      ccb.iNextBindout = plan.start + plan.rows;
      noteServerOnLastRow(ccb, plan.rows);
    }
    return csmRequestRows(uci, plan.request);
  }

  if (const Zrc rc = locateFirstRow(uci, ccb, plan); failed(rc)) {
    if (isEndOfData(rc)) noteEndOfData(ccb, plan, 0);
    return rc;
  }
  if (const Zrc rc = bindRowset(uci, ccb, plan); failed(rc)) return rc;
  noteServerOnLastRow(ccb, ccb.iRowSetSize);
  if (const Zrc rc = csmReceivePendingLobValues(uci, ccb); failed(rc)) return rc;
  if (const Zrc rc = readListedReferences(uci, ccb); failed(rc)) return rc;
  if (const Zrc rc = closeAtEnd(uci, ccb); failed(rc)) return rc;
  if (!plan.movedToFirstRow) return Zrc::Ok;
  uci.replyInfo.clear(ReplyInfo::HasSqlca);
  return Zrc::MovedToFirstRow;
}

// Steps the server to the row before the rowset, and reads whether it found one, binding nothing.
// Where there is none, the rowset began the result and the server now stands before it.
Zrc stepToRowBefore(zn8UCinterface& uci, CCB& ccb, const FetchPlan& plan) {
  FetchPlan step = plan;
  step.rows = 1;
  step.request = *plan.rowBefore;
  beginRowset(uci, ccb, step);
  csmAllocRowArrays(ccb, 1);
  Zrc rc = Zrc::Ok;
  {
    ScopedFlag measureOnly(ccb.bfState2, CursorState2::MeasureOnly);
    rc = locateFirstRow(uci, ccb, step);
    if (!failed(rc)) rc = bindOut(uci, ccb, 1);
  }
  if (!isEndOfData(rc)) return rc;
  forgetReplySqlca(uci);
  ccb.iRowSetStart = beforeFirstRow;
  ccb.iRowSetSize = 0;
  ccb.iNextBindout = beforeFirstRow;
  return Zrc::NoMoreRows;
}

// A move that the server finds to lie before the first row may still fetch the first rowset.
Zrc fetchFromServerPosition(zn8UCinterface& uci, CCB& ccb, const FetchPlan& plan) {
  if (plan.rowBefore) {
    if (const Zrc rc = stepToRowBefore(uci, ccb, plan); failed(rc)) return rc;
  }
  const Zrc rc = fetchRowset(uci, ccb, plan);
  if (!isEndOfData(rc) || ccb.iRowSetStart != beforeFirstRow ||
      plan.shortOfStart == ShortOfStart::NoData) {
    return rc;
  }
  FetchPlan first = plan;
  first.request = {FetchType::Absolute, 1, plan.request.flags};
  first.rowBefore.reset();
  first.movedToFirstRow = plan.shortOfStart == ShortOfStart::FirstRowsetMoved;
  return fetchRowset(uci, ccb, first);
}

Zrc fetchFrom(zn8UCinterface& uci, CCB& ccb, const FetchRequest& fetch) {
  if (ccb.is(CursorState::Ended)) return reportEndedCursor(uci, ccb);
  if (uci.rowLimit < 1) return Zrc::InvalidCursorRequest;
  // There is no server to ask for these rows again.
  if (ccb.isScrollable() && ccb.is(CursorState::ClientBuilt)) {
    if (const Zrc rc = csmPrefetchAllRows(uci); failed(rc)) return rc;
  }
  beginFetch(uci, ccb, fetch);
  if (fetch.type == FetchType::RefreshRow || fetch.type == FetchType::RefreshAll) {
    return csmRebindRowset(uci, ccb, fetch);
  }
  if (!ccb.heldRows.empty() && !holdsRows(ccb)) dropHeldRows(ccb);
  FetchPlan plan{.rows = uci.rowLimit, .request = fetch};
  if (const Zrc rc = csmComputeRowsetStart(uci, ccb, plan); failed(rc)) return rc;
  if (!ccb.keepsPositions()) return fetchFromServerPosition(uci, ccb, plan);
  if (plan.held || !holdsRows(ccb)) return fetchRowset(uci, ccb, plan);
  // The server's rows now lie after the buffers of those held.
  const Zrc rc = fetchRowset(uci, ccb, plan);
  ccb.bfState.set(CursorState::ServerMoved);
  return rc;
}

// A cursor readied for a step to its first row, which no fetch has moved yet.
bool awaitsFirstStep(const CCB& ccb) {
  return ccb.iRowSetStart == beforeFirstRow && ccb.iNextBindout == 1 && ccb.iRowsDelivered == 0;
}

void explain(zn8UCinterface& uci, const CCB* ccb, Zrc rc) {
  if (!uci.pSqlca || uci.replyInfo.any({ReplyInfo::HasSqlca, ReplyInfo::ConnectionLost})) return;
  // The bind-out left the SQLCA of the row that stopped it.
  if (rc == Zrc::SqlcaFilled && uci.pSqlca->sqlcode < 0) return;
  sqlca& ca = *uci.pSqlca;
  sqlzRcToSqlca(ca, fetchModule, rc);
  if (isEndOfData(rc) && ccb && ccb->bfState2.has(CursorState2::ToleratedError)) {
    ca.sqlwarn[0] = 'W';
    ca.sqlwarn[toleratedErrorFlag] = 'E';
  }
}

}  // namespace

Zrc csmFetch(zn8UCinterface& uci, FetchRequest fetch) {
  CCB* ccb = uci.pCsrMgrCB;
  if (ccb) ccb->stateChanged();
  const Zrc rc = ccb ? fetchFrom(uci, *ccb, fetch) : Zrc::CursorEnded;
  if (!failed(rc)) return rc;

  explain(uci, ccb, rc);
  if (isEndOfData(rc)) uci.rowLimit = 0;
  if (ccb && ccb->is(CursorState::Ended)) {
    csmFreeCCB(uci, *ccb);
  } else if (isEndOfData(rc)) {
    ccb->bfState2.set(CursorState2::FetchedToEnd);
    ccb->bfState.set(CursorState::ServerMoved);
  }
  return rc;
}

void csmReadyFirstStep(CCB& ccb) {
  if (ccb.isScrollable() || ccb.iRowSetStart != beforeFirstRow ||
      ccb.iNextBindout != beforeFirstRow || ccb.iRowsDelivered != 0)
    return;
  ccb.stateChanged();
  csmAllocRowArrays(ccb, 1);
  ccb.iNextBindout = 1;
}

void csmHoldStepLimit(CCB& ccb) {
  using enum CursorState;
  ccb.iStepLimitAt = ccb.iStateChanges;
  ccb.iStepLimit = 0;
  // A state that a fetch's general path serves: rows kept or refreshed, LOB values to receive, an
  // end to report or a server that has moved. The end of the data having come is none of them: the
  // rows before it are still read from the buffers. Rows that the driver built lie as a server's
  // do, each behind the same two indicators, so a forward cursor over them steps as well.
  constexpr Flags<CursorState> general{HasLobs,       DiscardAtFetch, Ended,     NoBindOut,
                                       IgnoreRows,    Prefetched,     Rebinding, ServerMoved,
                                       CollectingRow, RequestInFlight};
  const bool closesAtEnd =
      ccb.bfState2.has(CursorState2::CloseAtEnd) && !ccb.bfState2.has(CursorState2::EndSearched);
  if (ccb.bfState.any(general) || !ccb.bfState2.has(CursorState2::OverridesChosen) || closesAtEnd ||
      ccb.isScrollable() || ccb.reader.inserted || ccb.iNextBindout < 1 ||
      (ccb.iRowSetStart < 1 && !awaitsFirstStep(ccb)) || !ccb.insertedRowHandles.empty() ||
      !ccb.lobValues.empty() || !ccb.rowConditions.empty() || !ccb.rowMarks.empty() ||
      ccb.pRowHandles.empty() || (ccb.pDataInfoList && !ccb.pDataInfoList->entries.empty()))
    return;
  // Only a step moves the next row on while the limit is held, and it stops at the last row that
  // the cursor may deliver, when that is known.
  int64_t last = INT64_MAX;
  if (ccb.iMaxRows != 0) last = ccb.iMaxRows;
  if (ccb.iResultSetSize != unknownSize) last = std::min(last, ccb.iResultSetSize);
  ccb.iStepLimit = std::max<int64_t>(last, 0);
}

ByteView csmRowsInNextBuffer(CCB& ccb) {
  // What has been read is let go of, as any fetch does before it reads on.
  ccb.receivedData.releaseBefore(ccb.reader.iCDBNumber);
  if (const CDB* buffer = ccb.receivedData.findFirst(ccb.reader.iCDBNumber);
      buffer && ccb.reader.offset < buffer->data.size())
    return buffer->data.subspan(ccb.reader.offset);
  return dataAt(ccb, ccb.reader);
}

bool csmServerOnRowsetRow(const CCB& ccb, int64_t row) {
  // A scrollable one is known to stand there only where a positioning request left it.
  if (ccb.isScrollable()) return ccb.iServerRow == ccb.iRowSetStart + row;
  return row == ccb.iRowSetSize - 1 && csmGetReceivedLength(ccb) == 0;
}

Zrc csmPositionInRowset(zn8UCinterface& uci, std::optional<int64_t> row, Refetch refetch) {
  CCB& ccb = *uci.pCsrMgrCB;
  const int64_t from = ccb.iCurrentRow;
  const int64_t to = row.value_or(from);
  if (to < 0 || to >= ccb.iRowSetSize) return Zrc::InvalidCursorRequest;

  // A cursor that moves by offsets counts from the row it stands on.
  const bool stays = to == from && ccb.is(CursorState::OnOneRow);
  if (to != from || !row) ccb.pColumnCache.clear();
  ccb.bfState.set(CursorState::OnOneRow);
  ccb.iCurrentRow = to;
  ccb.iRowPiece = 0;

  // The server of a sensitive cursor, to its own changes or to all, has to stand on the row that a
  // positioned change will name. Reading a row of the rowset on the client leaves the server where
  // the last request left it, so only a positioning request tells that it stands on the row.
  const bool serverOnRow = ccb.keepsPositions() ? csmServerOnRowsetRow(ccb, to) : stays;
  if ((!serverOnRow || ccb.bfState2.has(CursorState2::RefetchRow)) &&
      refetch == Refetch::IfSensitive && ccb.isScrollable() &&
      ccb.bfAttributes.any(CursorAttr::Sensitive) && !csmRowsetReachesRowHandles(ccb)) {
    ccb.stateChanged();
    ScopedValue oneRow(uci.rowLimit, 1);
    const FetchRequest request =
        ccb.keepsPositions()
            ? FetchRequest{FetchType::Absolute, ccb.iRowSetStart + to, FetchFlag::PositionOnly}
            : FetchRequest{FetchType::Relative, to - ccb.iServerRowInRowset,
                           FetchFlag::PositionOnly};
    ccb.bfState.set(CursorState::ServerMoved);
    if (const Zrc rc = csmRequestRows(uci, request); failed(rc)) return rc;
    uci.replyInfo.clear(ReplyInfo::HasSqlca);
    ccb.iServerRow = ccb.iRowSetStart + to;
    ccb.iServerRowInRowset = to;
  }
  // A row read on the client leaves the server as the commit left it, for the next positioning.
  if (refetch == Refetch::IfSensitive) ccb.bfState2.clear(CursorState2::RefetchRow);
  return Zrc::Ok;
}

}  // namespace zn8
