// Not built yet: the delivery of LOB values into bound columns, and reading values by reference.
#include "api/handles.h"
#include "csm/csm.h"

namespace zn8 {

// A value for a column that nothing is bound to stays among the cursor's values, for SQLGetData.
Zrc csmTakeNextLobValue(zn8UCinterface& uci, DataInfo& entry, const LobValue&) {
  const cliStmt* stmt = uci.owner ? uci.owner->pCurrentStmt : nullptr;
  if (!stmt || !stmt->pARD) return Zrc::Ok;
  const cliDescriptor& ard = *stmt->pARD;
  const auto column = static_cast<size_t>(entry.column);
  const bool bound = entry.column > 0 && entry.column <= ard.sCount && column < ard.app.size() &&
                     ard.app[column].pBuffer;
  return bound ? Zrc::NotSupported : Zrc::Ok;
}

Zrc csmRequestLobChunk(zn8UCinterface&, DataInfo&) { return Zrc::NotSupported; }

}  // namespace zn8
