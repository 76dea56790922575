// A scrolled fetch of one row that a static cursor holds, which needs neither the server nor the
// general bind-out: the row found by its number in what the cursor holds, and the cursor moved to
// it.
#include "csm/internal.h"

namespace zn8 {
namespace {

// The result's size, where the cursor knows it without asking.
std::optional<int64_t> knownSize(const CCB& ccb) {
  if (ccb.iResultSetSize != unknownSize) return ccb.iResultSetSize;
  if (ccb.bfState2.has(CursorState2::HeldToEnd)) return ccb.heldRows.size();
  return std::nullopt;
}

// The row that a fetch of a rowset of one row goes to, where it is found without a request; none
// for a fetch that ends before or after the result, or that needs the result's size unknown yet.
std::optional<int64_t> targetRow(const CCB& ccb, const FetchRequest& fetch) {
  const int64_t from = ccb.iRowSetStart;
  const bool onRow = from >= 1;
  switch (fetch.type) {
    case FetchType::Next:
      if (!onRow || ccb.iNextBindout < 1) return std::nullopt;
      return ccb.iNextBindout;
    case FetchType::Prior:
      if (!onRow || from == 1) return std::nullopt;
      return from - 1;
    case FetchType::First: return 1;
    case FetchType::Last: return knownSize(ccb);
    case FetchType::Absolute: {
      if (fetch.offset > 0) return fetch.offset;
      const std::optional<int64_t> size = knownSize(ccb);
      if (fetch.offset == 0 || !size || -fetch.offset > *size) return std::nullopt;
      return *size + fetch.offset + 1;
    }
    case FetchType::Relative: {
      int64_t row = 0;
      if (!onRow || __builtin_add_overflow(from, fetch.offset, &row) || row < 1)
        return std::nullopt;
      return row;
    }
    default: return std::nullopt;
  }
}

}  // namespace

bool csmHeldRowsStep(const CCB& ccb) {
  using enum CursorState;
  constexpr Flags<CursorState> general{Ended,     NoBindOut,     IgnoreRows,     Prefetched,
                                       Rebinding, CollectingRow, RequestInFlight};
  return holdsRows(ccb) && !ccb.bfState.any(general) &&
         ccb.bfState2.has(CursorState2::OverridesChosen) && ccb.iMaxRows == 0 &&
         !ccb.reader.inserted && ccb.lobValues.empty() && ccb.rowConditions.empty() &&
         ccb.heldConditions.empty() && ccb.rowMarks.empty() && !ccb.pRowHandles.empty() &&
         !ccb.pPositionArray.empty() && !(ccb.pDataInfoList && !ccb.pDataInfoList->entries.empty());
}

std::optional<HeldRowInHand> csmHeldRowInHand(CCB& ccb, const FetchRequest& fetch) {
  const std::optional<int64_t> target = targetRow(ccb, fetch);
  if (!target || *target > ccb.heldRows.size()) return std::nullopt;
  // A row whose buffer is in the spill file is read back by the general path, which makes room.
  const std::optional<DataPosition> start = ccb.heldRows.at(*target);
  if (!start) return std::nullopt;
  const CDB* buffer = ccb.receivedData.find(start->iCDBNumber);
  if (!buffer || start->offset >= buffer->data.size()) return std::nullopt;
  return HeldRowInHand{*target, *start, buffer->data.subspan(start->offset)};
}

void csmStepToHeldRow(CCB& ccb, const FetchRequest& fetch, const HeldRowInHand& row, size_t bytes) {
  ccb.fetchHistory[0] = {fetch.type, fetch.offset, 1};
  ccb.fetchHistory[1] = {};
  ccb.iFreeRefRequests = 0;
  ccb.bfState.clear(CursorState::OnOneRow);
  ccb.bfState2.clear({CursorState2::ReachesInsertedRows, CursorState2::MeasureOnly});
  if (!ccb.pColumnCache.empty()) ccb.pColumnCache.clear();
  ccb.iRowSetStart = row.number;
  ccb.iRowSetSize = 1;
  ccb.iCurrentRow = 0;
  ccb.iLobValuesLeft = 0;
  ccb.reader = row.start;
  ccb.pPositionArray[0] = {row.bytes.data(), row.start.iCDBNumber, 0, {}};
  ccb.pRowHandles[0] = {row.start, 1, {}};
  ccb.reader.offset += bytes;
  ccb.iNextBindout = row.number + 1;
  ++ccb.iRowsDelivered;
}

}  // namespace zn8
