// The rows that a static cursor holds: read ahead in large rowsets, kept as they came, and served
// again by row number without a word to the server.
#include <algorithm>

#include "csm/internal.h"

namespace zn8 {
namespace {

// Buffers of the cursor manager's size that memory holds of a cursor's rows; the rest are in its
// spill file. A scroll over rows that fit is served from memory alone: with 8 buffers a result of
// 10,000 rows of six mixed columns (about 840 KiB) went back to the file for one fetch in three.
constexpr size_t buffersInMemory = 16;
constexpr size_t blockWhenUnknown = 65536;
// The rows of a walk ahead, their buffers and their row arrays, stay in memory until it ends: a
// walk reads no more than this share of the bound, in rows enough that a scroll seldom has to ask
// again, and no more than one request can name.
constexpr size_t walkShareOfBound = 4;
constexpr int64_t fewestRowsAhead = 16;
constexpr int64_t mostRowsAhead = INT16_MAX;

size_t memoryBound(const zn8UCinterface& uci) {
  const uint32_t block =
      uci.server.queryBlockSize != 0 ? uci.server.queryBlockSize : uint32_t{blockWhenUnknown};
  const uint32_t buffer = uci.pchain ? uci.pchain->iBufferSize.value_or(block) : block;
  return buffersInMemory * buffer;
}

// The rows that fit a walk's share of memory: as long as the rows held so far are on average, or
// before there are any, as long as they may be.
int64_t rowsAWalk(const CCB& ccb, size_t bound) {
  const int64_t rowBytes = ccb.heldRows.bytesPerRow().value_or(widestRowBytes(ccb)) +
                           int64_t{sizeof(RowHandle) + sizeof(csmRowsetEntry)};
  return std::clamp(int64_t(bound / walkShareOfBound) / std::max<int64_t>(rowBytes, 1),
                    fewestRowsAhead, mostRowsAhead);
}

// The buffers of the application's rowset, which SQLGetData and SQLSetPos read until the next
// fetch: from its first row's to the one where the row after its last begins.
HeldRows::Pinned pinnedBuffers(const CCB& ccb) {
  HeldRows::Pinned pinned{.keepFrom = ccb.heldEnd.iCDBNumber};
  if (ccb.iRowSetSize < 1 || std::ssize(ccb.pRowHandles) < ccb.iRowSetSize) return pinned;
  pinned.first = ccb.pRowHandles[0].start.iCDBNumber;
  pinned.last = std::max(ccb.reader.iCDBNumber,
                         ccb.pRowHandles[size_t(ccb.iRowSetSize - 1)].start.iCDBNumber + 1);
  return pinned;
}

// The server stands elsewhere than after the rows held: the rows to come are asked for by number,
// into buffers of their own.
Zrc repositionAfterHeldRows(zn8UCinterface& uci, CCB& ccb, int64_t rows) {
  ccb.heldEnd = {ccb.receivedData.nextNumber()};
  ccb.reader = ccb.heldEnd;
  ccb.bfState.clear({CursorState::ServerMoved, CursorState::EndOfData});
  ScopedValue rowLimit(uci.rowLimit, rows);
  return csmRequestRows(uci, {FetchType::Absolute, ccb.heldRows.size() + 1, FetchFlag::Reposition});
}

// Takes the conditions that the server reported for a row walked, in the order of the rows, so
// that each fetch of the row tells them.
void holdConditions(CCB& ccb, int64_t row, uint32_t buffer) {
  const RowConditions conditions = csmNextRowConditions(ccb, buffer);
  if (!conditions.info || conditions.first == conditions.end) return;
  ccb.heldConditions[row] = {ccb.rowConditions.front().info, conditions.first, conditions.end};
}

// Where the row at `index` of the walk begins.
std::optional<DataPosition> rowStart(const CCB& ccb, int64_t index) {
  const csmRowsetEntry& entry = ccb.pPositionArray[size_t(index)];
  const CDB* buffer = ccb.receivedData.find(entry.iCDBNumber);
  if (!buffer || entry.pRowData < buffer->data.data() ||
      entry.pRowData > buffer->data.data() + buffer->data.size())
    return std::nullopt;
  return DataPosition{entry.iCDBNumber, size_t(entry.pRowData - buffer->data.data())};
}

// One walk over the rows that follow those held, binding nothing. A row in error ends the rows
// held: the fetch whose rowset reaches it reads it, and fails there.
Zrc walkAhead(zn8UCinterface& uci, CCB& ccb, int64_t rows) {
  ccb.iRowSetStart = ccb.heldRows.size() + 1;
  csmAllocRowArrays(ccb, rows);
  const Zrc rc = bindOut(uci, ccb, rows);
  if (failed(rc) && !isEndOfData(rc)) return rc;
  const bool stopped = isEndOfData(rc) && uci.rowLimit < rows &&
                       ccb.pPositionArray[size_t(uci.rowLimit)].bfFlags.has(RowFlag::Error);
  const bool conditions = !ccb.rowConditions.empty();
  const auto hold = [&](DataPosition start) {
    if (conditions) holdConditions(ccb, ccb.heldRows.size() + 1, start.iCDBNumber);
    return ccb.heldRows.push(start);
  };
  for (int64_t row = 0; row < uci.rowLimit; ++row) {
    if (!hold(ccb.pRowHandles[size_t(row)].start)) return Zrc::SpillFileFailed;
  }
  // The row in error is the last row held, and read again by each fetch that reaches it.
  if (stopped) {
    const std::optional<DataPosition> failing = rowStart(ccb, uci.rowLimit);
    if (!failing) return Zrc::ProtocolError;
    if (!hold(*failing)) return Zrc::SpillFileFailed;
  }
  ccb.heldEnd = ccb.reader;
  if (!isEndOfData(rc)) return Zrc::Ok;
  ccb.bfState2.set(CursorState2::HeldToEnd);
  if (ccb.iResultSetSize == unknownSize) ccb.iResultSetSize = ccb.heldRows.size();
  return rc;
}

}  // namespace

bool withinHeldReach(const zn8UCinterface& uci, const CCB& ccb, int64_t start) {
  return ccb.bfState2.has(CursorState2::HeldToEnd) ||
         start <= ccb.heldRows.size() + rowsAWalk(ccb, memoryBound(uci));
}

Zrc holdRowsTo(zn8UCinterface& uci, CCB& ccb, int64_t last) {
  if (ccb.iMaxRows != 0) last = std::min(last, ccb.iMaxRows);
  if (ccb.heldRows.size() >= last || ccb.bfState2.has(CursorState2::HeldToEnd)) return Zrc::Ok;
  ccb.stateChanged();
  if (ccb.heldRows.empty()) ccb.heldRows.setDirectory(drdaSpillDirectory(uci));
  const HeldRows::Pinned rowset = pinnedBuffers(ccb);
  const size_t bound = memoryBound(uci);
  // The application's rowset stays as it is, so SQLGetData and SQLSetPos go on with it.
  ScopedValue<RowsetPosition> position(ccb, {});
  ScopedValue reader(ccb.reader, ccb.heldEnd);
  ScopedValue current(ccb.iCurrentRow, 0);
  ScopedValue positions(ccb.pPositionArray, {});
  ScopedValue handles(ccb.pRowHandles, {});
  ScopedValue rowLimit(uci.rowLimit, 0);
  ScopedFlag wholeRowsets(ccb.bfState, CursorState::OnOneRow, false);
  ScopedFlag measureOnly(ccb.bfState2, CursorState2::MeasureOnly);
  ScopedFlag holdsAhead(ccb.bfState2, CursorState2::HoldsAhead);

  // A walk reads all that its share of memory holds, however few rows the fetch needs: they cost
  // the same exchange. A walk after a reposition reads the rows that the reposition asked for,
  // all of them, though the blocks that came in have changed the rows' average length: the rest
  // of a rowset left unread would come ahead of the next one that the cursor asks for.
  int64_t ahead = rowsAWalk(ccb, bound);
  if (ccb.is(CursorState::ServerMoved)) {
    if (const Zrc rc = repositionAfterHeldRows(uci, ccb, ahead); failed(rc)) return rc;
  }
  while (ccb.heldRows.size() < last) {
    const int64_t before = ccb.heldRows.size();
    const Zrc rc = walkAhead(uci, ccb, ahead);
    if (failed(rc) && !isEndOfData(rc)) return rc;
    // Asking again after a walk that found nothing could go on for ever.
    if (!isEndOfData(rc) && ccb.heldRows.size() == before) return Zrc::ProtocolError;
    if (!ccb.heldRows.trim(ccb.receivedData, {ccb.heldEnd.iCDBNumber, rowset.first, rowset.last},
                           bound))
      return Zrc::SpillFileFailed;
    if (isEndOfData(rc)) break;
    ahead = rowsAWalk(ccb, bound);
  }
  forgetReplySqlca(uci);
  return Zrc::Ok;
}

Zrc serveHeldRows(zn8UCinterface& uci, CCB& ccb, int64_t first, int64_t rows) {
  const std::optional<DataPosition> start = ccb.heldRows.at(first);
  const int64_t after = first + rows;
  const std::optional<DataPosition> end =
      after > ccb.heldRows.size() ? std::optional(ccb.heldEnd) : ccb.heldRows.at(after);
  if (!start || !end) return Zrc::SpillFileFailed;
  if (!ccb.heldRows.load(ccb.receivedData, start->iCDBNumber, end->iCDBNumber))
    return Zrc::SpillFileFailed;
  ccb.reader = *start;
  if (!ccb.heldRows.trim(ccb.receivedData,
                         {ccb.heldEnd.iCDBNumber, start->iCDBNumber, end->iCDBNumber},
                         memoryBound(uci)))
    return Zrc::SpillFileFailed;
  return Zrc::Ok;
}

void forgetRowsAfterHeldOnes(CCB& ccb) {
  const DataPosition end = ccb.heldEnd;
  // The server is asked for the rows after those held by number, into buffers of their own.
  ccb.heldRows.letGoFrom(ccb.receivedData, end.offset != 0 ? end.iCDBNumber + 1 : end.iCDBNumber);
}

void csmForgetHeldRows(CCB& ccb) {
  ccb.stateChanged();
  ccb.bfState2.clear(CursorState2::HeldToEnd);
  ccb.heldConditions.clear();
  // Some of the buffers may be in the spill file, so the rows are asked for again.
  if (ccb.isScrollable()) ccb.bfState.set(CursorState::ServerMoved);
  ccb.heldRows.clear(ccb.receivedData);
  ccb.heldEnd = {ccb.receivedData.nextNumber()};
}

void dropHeldRows(CCB& ccb) {
  if (ccb.bfState2.has(CursorState2::HoldsNoRows)) return;
  ccb.bfState2.set(CursorState2::HoldsNoRows);
  csmForgetHeldRows(ccb);
}

}  // namespace zn8
