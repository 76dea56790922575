// Reading the rest of a result set ahead, to count its rows or to scroll it on the client.
#include <algorithm>

#include "csm/internal.h"

namespace zn8 {
namespace {

constexpr int64_t rowsPerWalk = 100;

// The application's rowset stays as it is, so SQLGetData and the next fetch go on from it.
Zrc readAhead(zn8UCinterface& uci, CCB& ccb) {
  ccb.stateChanged();
  if (ccb.is(CursorState::Prefetched)) return Zrc::Ok;
  if (ccb.iNextBindout == afterLastRow && ccb.iResultSetSize != unknownSize) return Zrc::Ok;

  const int64_t first = std::max<int64_t>(ccb.iNextBindout, 1);
  ScopedValue<RowsetPosition> position(ccb, {.iRowSetStart = first});
  ScopedValue reader(ccb.reader, ccb.reader);
  ScopedValue positions(ccb.pPositionArray, {});
  ScopedValue handles(ccb.pRowHandles, {});
  ScopedValue rowLimit(uci.rowLimit, rowsPerWalk);
  ScopedFlag wholeRowsets(ccb.bfState, CursorState::OnOneRow, false);
  ScopedFlag measureOnly(ccb.bfState2, CursorState2::MeasureOnly);

  Vector<RowHandle> rows;
  Zrc rc = Zrc::Ok;
  while (!failed(rc)) {
    ccb.iRowSetStart = first + std::ssize(rows);
    csmAllocRowArrays(ccb, rowsPerWalk);
    rc = bindOut(uci, ccb, rowsPerWalk);
    if (failed(rc) && !isEndOfData(rc)) return rc;
    rows.insert(rows.end(), ccb.pRowHandles.begin(), ccb.pRowHandles.begin() + uci.rowLimit);
  }
  forgetReplySqlca(uci);
  ccb.iResultSetSize = first - 1 + std::ssize(rows);
  if (ccb.iMaxRows != 0) ccb.iResultSetSize = std::min(ccb.iResultSetSize, ccb.iMaxRows);
  ccb.iFirstPrefetched = first;
  ccb.pPrefetchRows = std::move(rows);
  ccb.bfState.set(CursorState::Prefetched);
  return Zrc::Ok;
}

}  // namespace

Zrc csmPrefetchAllRows(zn8UCinterface& uci) {
  CCB& ccb = *uci.pCsrMgrCB;
  if (const Zrc rc = readAhead(uci, ccb); failed(rc)) return rc;
  ccb.stateChanged();
  ccb.bfAttributes.set({CursorAttr::Scrollable, CursorAttr::Static});
  return Zrc::Ok;
}

Zrc csmPrefetchRowCount(zn8UCinterface& uci, std::optional<int64_t>& count) {
  CCB& ccb = *uci.pCsrMgrCB;
  count.reset();
  if (ccb.is(CursorState::HasLobs)) return Zrc::Ok;
  if (const Zrc rc = readAhead(uci, ccb); failed(rc)) return rc;
  count = ccb.iResultSetSize;
  return Zrc::Ok;
}

}  // namespace zn8
