// The cursor manager: keeps the rows that a cursor has received, and hands them out where they lie.
// A function that is given the interface but no CCB works on the current cursor, `uci.pCsrMgrCB`.
#pragma once

#include <optional>
#include <span>

#include "csm/ccb.h"
#include "platform/drda/drda.h"

namespace zn8 {

// ---- For the protocol layer's callback table ----

// Makes a cursor, which becomes the current one.
Zrc csmInitCursor(zn8UCinterface& uci, ServerCursor&& opened);
// The same for a cursor that the protocol layer writes in place: the first gives the block's fields
// of the server's cursor to write, or null where no block waits to be taken; the second makes the
// cursor of them.
ServerCursor* csmCursorInPlace(zn8UCinterface& uci);
Zrc csmInitCursorInPlace(zn8UCinterface& uci);
Zrc csmReceiveQueryData(zn8UCinterface& uci, Bytes&& block);
Zrc csmStoreLobData(zn8UCinterface& uci, LobBytes&& value);

// ---- Opening and closing ----

// Cuts received data into buffers of this size. A size below 8 is refused and changes nothing.
Zrc csmSetBufferSize(zn8UCinterface& uci, uint32_t size);

Zrc csmOpenQuery(zn8UCinterface& uci, Flags<CursorAttr> attributes);

// A cursor over rows that end with drdaAppendEndOfData(). They must outlive the cursor.
CCB& csmOpenClientResultSet(zn8UCinterface& uci, std::shared_ptr<dataDescriptor> columns,
                            Flags<CursorAttr> attributes, ByteView rows);

// Gives the cursor to a statement: sets its `pCCB`, its `pResultDD` and its open-cursor flag, all
// of which the cursor's release clears.
void csmSetCursorOwner(CCB& ccb, cliStmt& stmt);
void csmSetNoBindOut(CCB& ccb);
// SQL_ATTR_ZN8_NOBINDOUT was switched off while the cursor was open.
inline void csmClearNoBindOut(CCB& ccb) {
  ccb.stateChanged();
  ccb.bfState.clear(CursorState::NoBindOut);
}
// Asks the next request for other types than the described ones, where `overrides` has an entry
// with a type: the rows that come after it lie in those types, which the cursor's `pResultDD` then
// gives. A LOB column redirected to a locator no longer counts as a LOB column. Refused, changing
// nothing, once rows have come in the described types or the server has nothing more to send.
bool csmSetOverrideDescriptor(CCB& ccb, std::shared_ptr<const dataDescriptor> overrides);
// Refused, changing nothing, for a cursor whose row numbers the client does not know.
Zrc csmSetMaxRows(CCB& ccb, uint64_t limit);

inline bool csmIsCursorClosed(const CCB* ccb) { return !ccb || ccb->is(CursorState::Closed); }

// Sends nothing for a cursor that is closed already.
Zrc csmSendCloseQuery(zn8UCinterface& uci, CCB& ccb);
// Releases the cursor whatever the server answers.
Zrc csmCloseAndFreeCursor(zn8UCinterface& uci);
// The same for a close that the protocol layer writes alone (drdaClosesAlone): it is queued for the
// next exchange, and nothing is sent.
Zrc csmQueueCloseAndFreeCursor(zn8UCinterface& uci);
// After an open: closes a held block cursor at the server as soon as all its rows are here.
Zrc csmCloseIfEndReceived(zn8UCinterface& uci, CCB& ccb, Flags<CursorAttr> requested);
// Whether a forward-only cursor has received all its rows, so that the server has nothing left
// to send it.
bool csmEndOfDataReceived(zn8UCinterface& uci, const CCB& ccb);
// Releases the cursor without a word to the server.
void csmFreeCCB(zn8UCinterface& uci, CCB& ccb);
// The same for a statement's cursor, if it has one; also while a request on it is under way.
void csmDropCursor(cliStmt& stmt);

// ---- The end of a transaction ----

enum class CursorEvent { Commit, Rollback };

// Releases the cursors that the server has closed: all, or after a commit those without hold.
void csmEndTransactionCursors(zn8UCinterface& uci, CursorEvent event);
// Whether no cursor will need the server again.
bool csmNoActiveCursors(const zn8UCinterface& uci);
void csmMarkAllCursorsClosed(zn8UCinterface& uci);

// ---- Fetching ----

// Moves to the rowset of `uci.rowLimit` rows that `fetch` names and runs the bind-out over it.
// Afterwards `uci.rowLimit` is the number of rows bound, and the SQLCA explains any other result
// than Ok. A cursor that has ended is released.
Zrc csmFetch(zn8UCinterface& uci, FetchRequest fetch);

// Readies a forward-only cursor that no fetch has moved yet for a step to its first row
// (csmRowsInHand()): a rowset of one row, and the reader's row numbered 1. Any other cursor stays
// as it is. A fetch's general path goes from there as from before the first row.
void csmReadyFirstStep(CCB& ccb);
// Works out `iStepLimit` for the cursor's state as it stands (csmRowsInHand()).
void csmHoldStepLimit(CCB& ccb);
// The bytes of the buffer after the reader's; the buffers before it are let go of.
ByteView csmRowsInNextBuffer(CCB& ccb);

// A forward fetch of one row that needs no server: the bytes from the reader to the end of the
// buffer that it stands in, where the next row begins, when the cursor's state lets a fetch step
// to it without a request (no LOB values, no rows of the client's, no end of the data to meet, no
// server to move). Empty otherwise, and when the rows received have all been read. The buffers
// before the reader's are let go of, as any fetch lets go of them.
[[gnu::always_inline]] inline ByteView csmRowsInHand(CCB& ccb) {
  if (ccb.iStepLimitAt != ccb.iStateChanges) [[unlikely]]
    csmHoldStepLimit(ccb);
  // From row 1 to the limit; a limit of 0 lets none through.
  if (uint64_t(ccb.iNextBindout - 1) >= uint64_t(ccb.iStepLimit)) return {};
  if (const CDBList& buffers = ccb.receivedData; buffers.firstIs(ccb.reader.iCDBNumber))
      [[likely]] {
    if (const ByteView data = buffers.first().data; ccb.reader.offset < data.size()) [[likely]]
      return data.subspan(ccb.reader.offset);
  }
  return csmRowsInNextBuffer(ccb);
}

// A forward fetch of one row that finds the end of the data where the reader stands, in rows that
// the driver built, while the cursor's state lets a fetch step: the cursor is left as csmFetch()
// leaves it at the end, and true. False, having changed nothing, otherwise.
bool csmStepToEndInHand(zn8UCinterface& uci, CCB& ccb);

// Makes `row`, which begins the bytes that csmRowsInHand() gave, the rowset, as csmFetch() would.
// What every step leaves alike is written by the first step after a change of the state; what
// SQLGetData may have moved since the last fetch (the row served, the column cache), at each.
[[gnu::always_inline]] inline void csmStepOverRow(CCB& ccb, ByteView row) {
  if (ccb.iSteppedAt != ccb.iStateChanges) [[unlikely]] {
    // The count is kept only where the step's limit was worked out at it, as csmRowsInHand() does,
    // so that a step that finds the count kept finds the limit held.
    if (ccb.iStepLimitAt == ccb.iStateChanges) ccb.iSteppedAt = ccb.iStateChanges;
    ccb.fetchHistory[0] = {FetchType::Next, 0, 1};
    ccb.fetchHistory[1] = {};
    ccb.iFreeRefRequests = 0;
    ccb.bfState2.clear({CursorState2::ReachesInsertedRows, CursorState2::MeasureOnly});
    ccb.iRowSetSize = 1;
    ccb.iLobValuesLeft = 0;
    ccb.pPositionArray[0] = {};
    ccb.pRowHandles[0] = {ccb.reader, 1, {}};
  }
  if (!ccb.pColumnCache.empty()) ccb.pColumnCache.clear();
  ccb.bfState.clear(CursorState::OnOneRow);
  const int64_t number = ccb.iNextBindout;
  ccb.iRowSetStart = number;
  ccb.iCurrentRow = 0;
  csmRowsetEntry& entry = ccb.pPositionArray[0];
  entry.pRowData = row.data();
  entry.iCDBNumber = ccb.reader.iCDBNumber;
  // The row is the server's, in the buffer where the reader stands; the handle's marks are the new
  // row's, which has none.
  RowHandle& handle = ccb.pRowHandles[0];
  handle.start.iCDBNumber = ccb.reader.iCDBNumber;
  handle.start.offset = ccb.reader.offset;
  handle.bfFlags = {};
  ccb.reader.offset += row.size();
  ccb.iNextBindout = number + 1;
  ++ccb.iRowsDelivered;
}

// A scrolled fetch of one row to a row that a static cursor holds, with nothing else owed: whether
// the cursor's state lets such a fetch go without the general path (the caller holds the answer
// while the cursor's state doesn't change); then the row that `fetch` goes to, when the cursor
// holds it and its buffer is in memory: its number, where it begins, and the bytes from there to
// the end of its buffer. Nothing for a fetch that the general path serves.
bool csmHeldRowsStep(const CCB& ccb);
struct HeldRowInHand {
  int64_t number = 0;
  DataPosition start;
  ByteView bytes;
};
std::optional<HeldRowInHand> csmHeldRowInHand(CCB& ccb, const FetchRequest& fetch);
// Makes the held row, whose first `bytes` bytes the caller has bound, the rowset, as csmFetch()
// would.
void csmStepToHeldRow(CCB& ccb, const FetchRequest& fetch, const HeldRowInHand& row, size_t bytes);

// Makes a row of the rowset (from 0) the one that the reader serves; none: the same row anew.
enum class Refetch : bool { Never, IfSensitive };
Zrc csmPositionInRowset(zn8UCinterface& uci, std::optional<int64_t> row, Refetch refetch);
// Whether the server's cursor stands on row `row` of the rowset (from 0), which a change WHERE
// CURRENT OF names: a cursor that the server doesn't scroll stands on the last row that it sent,
// a scrollable one where a positioning request left it.
bool csmServerOnRowsetRow(const CCB& ccb, int64_t row);

// Learns `iResultSetSize` by scrolling, once at most. It may stay unknown.
Zrc csmGetResultSetSize(zn8UCinterface& uci);
// Reads the rest of the rows, so that the cursor scrolls on the client.
Zrc csmPrefetchAllRows(zn8UCinterface& uci);
// Reads the rest of the rows to count them all; no count for a cursor with LOB columns.
Zrc csmPrefetchRowCount(zn8UCinterface& uci, std::optional<int64_t>& count);

// The bytes received that no fetch has read yet.
uint64_t csmGetReceivedLength(const CCB& ccb);

// ---- For the bind-out and SQLGetData ----
//
// The bind-out is called with `uci.replyDD` and with the rowset's size in `uci.rowLimit`, where it
// then counts the rows that it has finished. It notes each row in the cursor's `pPositionArray`,
// ends with csmPrepareBindOutRows(), and returns EndOfData if the data ended within the rowset.

struct RowData {
  ByteView bytes;  // never empty; valid until the next fetch
  uint32_t iCDBNumber = 0;
};

// The next stretch of rows, from the server if need be.
Zrc csmGetNextRowData(zn8UCinterface& uci, RowData& next);
// Gives back the unread end of the last stretch, and makes the row handles of the rowset.
void csmPrepareBindOutRows(zn8UCinterface& uci, size_t bytesLeft);
// Keeps the conditions that the reply which has just brought rows to the current cursor reported
// for them, for the bind-out of those rows. False when it brought no rows to give them to.
bool csmKeepRowConditions(zn8UCinterface& uci, std::shared_ptr<const zn8UCdiagnosticsInfo> info);
// The conditions of the row that the bind-out begins in buffer `buffer`, the next row of its reply:
// the elements [first, end) of `info`, which is null when there are none.
struct RowConditions {
  const zn8UCdiagnosticsInfo* info = nullptr;
  size_t first = 0;
  size_t end = 0;
};
RowConditions csmNextRowConditions(CCB& ccb, uint32_t buffer);
// The conditions that came with row `row` of those that a static cursor holds.
RowConditions csmHeldRowConditions(const CCB& ccb, int64_t row);

// Lengthens the rowset by a row, in place of a hole. `pPositionArray` may move.
void csmAddRowsetRow(CCB& ccb);

// Where the reader of the current row notes the start of its first `columns` columns; may be empty.
std::span<const uint8_t*> csmGetColumnOffsetCache(CCB& ccb, size_t columns);

struct ColumnStart {
  size_t column;   // from 1
  ByteView bytes;  // to the end of its buffer; the reader goes on from there
};
// The nearest noted column of the current row that is not after `column`.
std::optional<ColumnStart> csmFindColumnOffset(CCB& ccb, size_t column);

// Rows of the rowset and columns count from 1.
DataInfo* csmFindDataInfo(const CCB& ccb, int64_t row, int64_t column);
// The whole of a LOB value that followed the rows: NoInlineLob when there is none, an empty value
// for an empty or null one. A large value is read from its spill file in pieces.
Zrc csmReadInlineLob(const zn8UCinterface& uci, int64_t row, int64_t column, LobRange& value);
// Its length, without the null indicator that may lead it.
Zrc csmGetInlineLobLength(const zn8UCinterface& uci, int64_t row, int64_t column, int64_t& length);
// Empties the list, and frees a forward-only cursor's references at the server.
void csmReleaseRowLobData(zn8UCinterface& uci, DataInfoList& list);

// Converts a value that followed the rows into the buffer that is bound to its column.
Zrc csmTakeNextLobValue(zn8UCinterface& uci, DataInfo& entry, const LobValue& value);
// Values that the server holds a reference to (LobMode::Reference), for the current cursor.
// The next piece, at most `wanted` bytes, in place of the entry's last one: NoMoreRows once the
// last byte has come.
Zrc csmGetNextLobChunk(zn8UCinterface& uci, DataInfo& entry, uint64_t wanted);
// Drops the piece that the entry holds.
void csmFreeLobChunks(DataInfo& entry);
// Reads the whole value, which then counts as one that followed the rows: the last of the
// cursor's `lobValues`.
Zrc csmRequestLobChunk(zn8UCinterface& uci, DataInfo& entry);

// ---- The state dump ----
//
// Reports on what the cursors hold, or test actions on them, by dump type. `space` is the room of
// `text` on entry; on return the length of the text, when one was written. Without a cursor only
// the connection's types exist. InvalidCursorRequest names a type that does not exist.
Zrc csmDumpState(zn8UCinterface& uci, int32_t dumpType, char* text, uint64_t& space);
Zrc csmDumpStateNoCursor(zn8UCinterface& uci, int32_t dumpType, char* text, uint64_t& space);

// ---- The result sets of the CALL in `uci.section` that have not been taken ----

// Makes the next one the current cursor; EndOfData when none is left.
Zrc csmNextProcedureResultSet(zn8UCinterface& uci);
int64_t csmCountProcedureResultSets(const zn8UCinterface& uci);
// Files them under another section number, so that the CALL's section can run again.
void csmRekeyProcedureResultSets(zn8UCinterface& uci, uint16_t number);
Zrc csmCloseProcedureResultSets(zn8UCinterface& uci);
// Whether result sets of the CALL run in `section` wait for a statement to take them.
bool csmProcedureResultSetsWait(const zn8UCinterface& uci, const cliSectionId& section);

// ---- Rowsets and inserted rows ----

inline void csmSaveRowsetPosition(CCB& ccb) {
  ccb.stateChanged();
  ccb.savedPosition = ccb;
}
void csmRestoreRowsetPosition(CCB& ccb);

struct RowSelection {
  bool skipHoles = false;
  bool lastFirst = false;
};
Vector<RowHandle*> csmListRowsetRows(CCB& ccb, RowSelection selection);

// Marks a row of the rowset (from 1); the marks stay with its row of the result set, and the
// rowsets that later hold it show them in its handle.
void csmMarkRow(CCB& ccb, int64_t row, Flags<RowFlag> set, Flags<RowFlag> cleared = {});
Flags<RowFlag> csmRowMarks(const CCB& ccb, int64_t resultRow);

// A row is added to the end of a scrollable result set by giving it to csmReceiveQueryData()
// between a Begin and a Record.
enum class RowCollection { Begin, Record };
Zrc csmEnableRowHandles(zn8UCinterface& uci, RowCollection step);
// `row` must be one of the inserted rows.
RowHandle& csmFindRowHandle(CCB& ccb, int64_t row);
inline bool csmRowsetReachesRowHandles(const CCB& ccb) {
  return ccb.isInsertedRow(ccb.iRowSetStart + ccb.iCurrentRow);
}
// The description that the current row is read under: a row that the client added to the result
// set lies in the form in which it was sent. The two holders differ in constness, so each is read
// apart: a conditional over both would make a counted copy of the one at each call.
inline const dataDescriptor* csmCurrentRowDescription(const CCB& ccb) {
  return ccb.pBindDD && csmRowsetReachesRowHandles(ccb) ? ccb.pBindDD.get() : ccb.pResultDD.get();
}

}  // namespace zn8
