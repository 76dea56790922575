// The LOB values that follow a rowset's rows.
#include <algorithm>

#include "csm/internal.h"

namespace zn8 {
namespace {

constexpr uint16_t firstLevelWithLobIndicators = 7;

bool awaitsValue(const DataInfo& entry) {
  return entry.uiMode == LobMode::FollowsRows &&
         !entry.bfFlags.any({DataInfoFlag::Empty, DataInfoFlag::NotWanted});
}

}  // namespace

// The values come in the order of their entries.
Zrc csmReceivePendingLobValues(zn8UCinterface& uci, CCB& ccb) {
  ccb.stateChanged();
  size_t nextValue = 0;
  for (size_t index = 0; ccb.iLobValuesLeft > 0; ++index) {
    if (!ccb.pDataInfoList || index >= ccb.pDataInfoList->entries.size()) {
      return Zrc::LobValueUnexpected;
    }
    if (!awaitsValue(ccb.pDataInfoList->entries[index])) continue;
    while (nextValue == ccb.lobValues.size()) {
      const Zrc rc = requestMore(uci, {FetchType::None});
      if (failed(rc)) return isEndOfData(rc) ? Zrc::ProtocolError : rc;
      if (ccb.is(CursorState::Ended)) return reportEndedCursor(uci, ccb);
    }
    --ccb.iLobValuesLeft;
    DataInfo& entry = ccb.pDataInfoList->entries[index];
    LobValue& value = ccb.lobValues[nextValue++];
    value.row = entry.row;
    value.col = entry.column;
    entry.bfFlags.set(DataInfoFlag::HasData);
    if (const Zrc rc = csmTakeNextLobValue(uci, entry, value); failed(rc)) return rc;
  }
  return Zrc::Ok;
}

// A value of a column that nothing is bound to stays among the cursor's values, for SQLGetData.
Zrc csmTakeNextLobValue(zn8UCinterface& uci, DataInfo& entry, const LobValue&) {
  if (!uci.callbacks || !uci.callbacks->appBindOutLob) return Zrc::Ok;
  return uci.callbacks->appBindOutLob(uci, entry.row, entry.column);
}

DataInfo* csmFindDataInfo(const CCB& ccb, int64_t row, int64_t column) {
  if (!ccb.pDataInfoList) return nullptr;
  const auto place = [](const DataInfo& entry) { return std::pair(entry.row, entry.column); };
  Vector<DataInfo>& entries = ccb.pDataInfoList->entries;
  const auto found = std::ranges::lower_bound(entries, std::pair(row, column), {}, place);
  return found != entries.end() && place(*found) == std::pair(row, column) ? &*found : nullptr;
}

Zrc csmReadInlineLob(const zn8UCinterface& uci, int64_t row, int64_t column, LobRange& value) {
  const CCB& ccb = *uci.pCsrMgrCB;
  value = {};
  const auto found = std::ranges::find_if(
      ccb.lobValues, [&](const LobValue& each) { return each.row == row && each.col == column; });
  if (found == ccb.lobValues.end()) {
    const DataInfo* entry = csmFindDataInfo(ccb, row, column);
    return entry && entry->bfFlags.has(DataInfoFlag::Empty) ? Zrc::Ok : Zrc::NoInlineLob;
  }
  const bool hasIndicator = !found->byReference && isNullable((*ccb.pResultDD)[column - 1].type) &&
                            uci.server.level >= firstLevelWithLobIndicators;
  value = LobRange(found->data, hasIndicator ? 1 : 0);
  return Zrc::Ok;
}

Zrc csmGetInlineLobLength(const zn8UCinterface& uci, int64_t row, int64_t column, int64_t& length) {
  LobRange value;
  const Zrc rc = csmReadInlineLob(uci, row, column, value);
  length = failed(rc) ? 0 : int64_t(value.size());
  return rc;
}

void csmReleaseRowLobData(zn8UCinterface& uci, DataInfoList& list) {
  CCB* ccb = uci.pCsrMgrCB;
  if (ccb) ccb->stateChanged();
  // A cursor that the server has closed holds no references there any more.
  if (ccb && !ccb->isScrollable() && !ccb->bfState.any({CursorState::Ended, CursorState::Closed})) {
    // They travel with the next request; one that fails is freed when the cursor closes.
    ScopedFlag queued(uci.request, RequestFlag::Chain);
    for (const DataInfo& entry : list.entries) {
      // The server lets go of a value once it has sent the last of it.
      const bool held = !entry.bfFlags.any(
          {DataInfoFlag::KeepReference, DataInfoFlag::LastPieceReceived, DataInfoFlag::Empty});
      if (entry.uiMode == LobMode::Reference && held) {
        static_cast<void>(drdaFreeReference(uci, *ccb, entry.reference));
        ++ccb->iFreeRefRequests;
      }
    }
  }
  list.clear();
}

}  // namespace zn8
