// The rows of the rowset as a list, and the rows that the application adds to a result set.
#include <algorithm>

#include "csm/internal.h"

namespace zn8 {
namespace {

// Adds the application's own rows after the server's and keeps the marks set on rows. A row is
// added in two steps: csmEnableRowHandles notes the next buffer number in insertedData, and
// recording makes a handle from the data stored there since.
Zrc recordInsertedRow(CCB& ccb) {
  ccb.stateChanged();
  if (!ccb.is(CursorState::CollectingRow)) return Zrc::InvalidCursorRequest;
  ccb.bfState.clear(CursorState::CollectingRow);
  if (!ccb.insertedData.find(ccb.iMarkedCDBNumber)) return Zrc::InvalidCursorRequest;
  ccb.insertedRowHandles.push_back(
      {.start = {ccb.iMarkedCDBNumber, 0, true}, .offset = ccb.iRowHandleCount() + 1});
  ++ccb.iResultSetSize;
  // A cursor that had run off the end can now fetch the new row: with 10 rows before, the next
  // bind-out starts at 11.
  if (ccb.iNextBindout == afterLastRow) ccb.iNextBindout = ccb.iResultSetSize;
  return Zrc::Ok;
}

}  // namespace

Zrc csmEnableRowHandles(zn8UCinterface& uci, RowCollection step) {
  CCB& ccb = *uci.pCsrMgrCB;
  if (step == RowCollection::Record) return recordInsertedRow(ccb);

  if (!ccb.isScrollable()) return Zrc::InvalidCursorRequest;
  ccb.stateChanged();
  // A row still being collected is recorded first; if no data came for it, it is simply not added.
  if (ccb.is(CursorState::CollectingRow)) static_cast<void>(recordInsertedRow(ccb));
  if (const Zrc rc = csmGetResultSetSize(uci); failed(rc)) return rc;
  if (ccb.iResultSetSize == unknownSize) return Zrc::InvalidCursorRequest;
  ccb.bfState.set(CursorState::CollectingRow);
  ccb.iMarkedCDBNumber = ccb.insertedData.nextNumber();
  return Zrc::Ok;
}

RowHandle& csmFindRowHandle(CCB& ccb, int64_t row) {
  // With 12 rows of which the last 2 were added, row 11 gives 11 - 12 - 1 + 2 = 0, the first added
  // row.
  return ccb.insertedRowHandles[row - ccb.iResultSetSize - 1 + ccb.iRowHandleCount()];
}

void csmRestoreRowsetPosition(CCB& ccb) {
  ccb.stateChanged();
  static_cast<RowsetPosition&>(ccb) = ccb.savedPosition;
  // Only the client's position was put back, so the next fetch must not count from where the
  // server stands.
  ccb.bfState.set(CursorState::ServerMoved);
}

Vector<RowHandle*> csmListRowsetRows(CCB& ccb, RowSelection selection) {
  Vector<RowHandle*> rows;
  for (RowHandle& row : std::span(ccb.pRowHandles).first(ccb.iRowSetSize)) {
    if (!selection.skipHoles || !row.bfFlags.has(RowFlag::Hole)) rows.push_back(&row);
  }
  if (selection.lastFirst) std::ranges::reverse(rows);
  return rows;
}

void csmMarkRow(CCB& ccb, int64_t row, Flags<RowFlag> set, Flags<RowFlag> cleared) {
  ccb.stateChanged();
  RowHandle& handle = ccb.pRowHandles[size_t(row - 1)];
  handle.bfFlags.set(set);
  handle.bfFlags.clear(cleared);
  // Marks are kept by result row, so row 3 of a rowset that starts at 21 is stored under 23 and
  // csmPrepareBindOutRows can set it again on a later fetch.
  Flags<RowFlag>& marks = ccb.rowMarks[ccb.iRowSetStart + row - 1];
  marks.set(set);
  marks.clear(cleared);
}

Flags<RowFlag> csmRowMarks(const CCB& ccb, int64_t resultRow) {
  const auto found = ccb.rowMarks.find(resultRow);
  return found == ccb.rowMarks.end() ? Flags<RowFlag>() : found->second;
}

}  // namespace zn8
