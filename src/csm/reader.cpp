// Hands the received data to the bind-out and to SQLGetData, a buffer at a time, and keeps track of
// where the rows of the rowset lie.
#include <algorithm>
#include <functional>

#include "csm/internal.h"

namespace zn8 {
namespace {

// The current row's data, from its start; each call gives the next buffer.
ByteView csmGetRefreshRowData(CCB& ccb, uint32_t& number) {
  if (ccb.iCurrentRow >= ccb.iRowSetSize) return {};
  DataPosition start = ccb.pRowHandles[ccb.iCurrentRow].start;
  const ByteView first = dataAt(ccb, start);
  const uint32_t piece = ccb.iRowPiece++;
  number = start.iCDBNumber + piece;
  if (piece == 0) return first;
  const CDB* buffer = ccb.buffersAt(start).find(number);
  return buffer ? buffer->data : ByteView();
}

void chooseDescriptor(zn8UCinterface& uci, const CCB& ccb, bool inserted) {
  uci.replyDD = (inserted && ccb.pBindDD ? ccb.pBindDD : ccb.pResultDD).get();
}

// Gives the reader something to read; the bind-out has finished `uci.rowLimit` rows.
Zrc refill(zn8UCinterface& uci, CCB& ccb) {
  if (ccb.reader.inserted) return Zrc::NoMoreRows;
  // The rows added on the client follow under a description of their own, with which the fetch
  // binds them in a bind-out of their own.
  if (ccb.isInsertedRow(ccb.iRowSetStart + uci.rowLimit)) return Zrc::NoMoreRows;
  ccb.iRowsWanted = uci.rowLimit;
  // The rest of the rowset follows the rows received, from where the server stands. A server that
  // stands on its rowset then stands on the first of the rows that come now; one that stands on
  // the last row it sent is placed once the rowset is whole.
  const int64_t received = uci.rowLimit;
  if (!ccb.standsOnRowset()) ccb.iServerRowInRowset = received - 1;
  const int64_t step = received - ccb.iServerRowInRowset;
  ccb.iServerRowInRowset = received;
  ScopedValue missingRows(uci.rowLimit, std::max<int64_t>(ccb.iRowSetSize - uci.rowLimit, 1));
  ScopedValue columns(uci.replyDD, uci.replyDD);
  return requestMore(uci, {FetchType::Relative, step});
}

bool contains(ByteView bytes, const uint8_t* address) {
  const std::less_equal<> notAfter;
  return notAfter(bytes.data(), address) && notAfter(address, bytes.data() + bytes.size());
}

}  // namespace

ByteView dataAt(const CCB& ccb, DataPosition& at) {
  const CDBList& buffers = ccb.buffersAt(at);
  while (const CDB* buffer = buffers.find(at.iCDBNumber)) {
    if (at.offset < buffer->data.size()) return buffer->data.subspan(at.offset);
    if (!buffers.find(at.iCDBNumber + 1)) break;
    at = {at.iCDBNumber + 1, 0, at.inserted};
  }
  return {};
}

void csmAllocRowArrays(CCB& ccb, int64_t rows) {
  ccb.stateChanged();
  if (rows > std::ssize(ccb.pRowHandles)) {
    // A cursor opened again readies its row of one in the room that the last one's arrays left,
    // without the vectors' general growth.
    if (rows == 1 && ccb.pRowHandles.capacity() != 0 && ccb.pPositionArray.capacity() != 0 &&
        ccb.pPositionArray.empty()) [[likely]] {
      ccb.pPositionArray.emplace_back();
      ccb.pRowHandles.emplace_back();
    } else {
      ccb.pPositionArray.resize(rows);
      ccb.pRowHandles.resize(rows);
    }
  }
  ccb.iRowSetSize = rows;
}

void csmAddRowsetRow(CCB& ccb) { csmAllocRowArrays(ccb, ccb.iRowSetSize + 1); }

Zrc bindOut(zn8UCinterface& uci, CCB& ccb, int64_t rows) {
  if (!uci.callbacks || !uci.callbacks->appBindOut) return Zrc::NotSupported;
  uci.rowLimit = rows;
  chooseDescriptor(uci, ccb, ccb.reader.inserted);
  return uci.callbacks->appBindOut(uci);
}

Zrc csmGetNextRowData(zn8UCinterface& uci, RowData& next) {
  CCB& ccb = *uci.pCsrMgrCB;
  ccb.stateChanged();
  if (ccb.is(CursorState::OnOneRow)) {
    if (ccb.iRowPiece == 0) chooseDescriptor(uci, ccb, csmRowsetReachesRowHandles(ccb));
    next.bytes = csmGetRefreshRowData(ccb, next.iCDBNumber);
    return next.bytes.empty() ? Zrc::NoMoreRows : Zrc::Ok;
  }
  while ((next.bytes = dataAt(ccb, ccb.reader)).empty()) {
    if (const Zrc rc = refill(uci, ccb); failed(rc)) return rc;
  }
  next.iCDBNumber = ccb.reader.iCDBNumber;
  ccb.reader.offset += next.bytes.size();
  return Zrc::Ok;
}

void csmPrepareBindOutRows(zn8UCinterface& uci, size_t bytesLeft) {
  CCB& ccb = *uci.pCsrMgrCB;
  ccb.stateChanged();
  ccb.iLobValuesLeft = 0;
  if (ccb.is(CursorState::Rebinding)) return;

  ccb.reader.offset -= std::min(bytesLeft, ccb.reader.offset);
  const int64_t rows = std::clamp<int64_t>(uci.rowLimit, 0, ccb.iRowSetSize);
  // The rows that the application added follow the server's, whose rows lie in a few buffers, one
  // after the other.
  const int64_t served =
      ccb.insertedRowHandles.empty()
          ? rows
          : std::clamp<int64_t>(ccb.iResultSetSize - ccb.iRowHandleCount() + 1 - ccb.iRowSetStart,
                                0, rows);
  const csmRowsetEntry* entries = ccb.pPositionArray.data();
  RowHandle* handles = ccb.pRowHandles.data();
  uint32_t lobValues = 0;
  // What a row's handle takes of its entry, whether or not its buffer is found.
  const auto take = [&](int64_t index) {
    handles[index].offset = index + 1;
    handles[index].bfFlags = entries[index].bfFlags;
    lobValues += entries[index].lobValues;
  };
  // The server's rows lie in runs of the same buffer, each row's start found from the buffer's.
  for (int64_t index = 0; index < served;) {
    const uint32_t number = entries[index].iCDBNumber;
    const CDB* const buffer = ccb.receivedData.find(number);
    const uint8_t* const base = buffer ? buffer->data.data() : nullptr;
    if (!base) [[unlikely]] {
      for (; index < served && entries[index].iCDBNumber == number; ++index) take(index);
      continue;
    }
    for (; index < served && entries[index].iCDBNumber == number; ++index) {
      handles[index].start = {number, size_t(entries[index].pRowData - base)};
      take(index);
    }
  }
  for (int64_t index = std::max<int64_t>(served, 0); index < rows; ++index) {
    RowHandle& handle = handles[index];
    handle.start = csmFindRowHandle(ccb, ccb.iRowSetStart + index).start;
    handle.offset = index + 1;
    handle.bfFlags = entries[index].bfFlags;
    lobValues += entries[index].lobValues;
  }
  if (!ccb.rowMarks.empty()) {
    for (int64_t index = 0; index < rows; ++index)
      handles[index].bfFlags.set(csmRowMarks(ccb, ccb.iRowSetStart + index));
  }
  ccb.iLobValuesLeft = lobValues;
  ccb.iNextBindout = ccb.iRowSetStart + rows;
}

uint64_t csmGetReceivedLength(const CCB& ccb) {
  uint64_t length = 0;
  DataPosition at = ccb.reader;
  for (ByteView data = dataAt(ccb, at); !data.empty(); data = dataAt(ccb, at)) {
    length += data.size();
    at.offset += data.size();
  }
  return length;
}

std::span<const uint8_t*> csmGetColumnOffsetCache(CCB& ccb, size_t columns) {
  if (!ccb.bfState2.has(CursorState2::ColumnCache) || columns < 2) return {};
  if (columns > ccb.pColumnCache.size()) ccb.pColumnCache.resize(columns);
  return ccb.pColumnCache;
}

std::optional<ColumnStart> csmFindColumnOffset(CCB& ccb, size_t column) {
  column = std::min(column, ccb.pColumnCache.size());
  while (column > 0 && !ccb.pColumnCache[column - 1]) --column;
  if (column == 0) return std::nullopt;

  const uint8_t* address = ccb.pColumnCache[column - 1];
  uint32_t number = 0;
  ccb.iRowPiece = 0;
  for (ByteView piece; !(piece = csmGetRefreshRowData(ccb, number)).empty();) {
    if (contains(piece, address)) return ColumnStart{column, piece.subspan(address - piece.data())};
  }
  ccb.iRowPiece = 0;
  return std::nullopt;
}

}  // namespace zn8
