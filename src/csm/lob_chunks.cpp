// LOB values that the server keeps by reference: their pieces, asked for as they are read.
#include <algorithm>

#include "csm/internal.h"

namespace zn8 {

Zrc csmGetNextLobChunk(zn8UCinterface& uci, DataInfo& entry, uint64_t wanted) {
  CCB& ccb = *uci.pCsrMgrCB;
  ccb.stateChanged();
  if (entry.uiMode != LobMode::Reference) return Zrc::LobValueUnexpected;
  if (entry.bytesLeft <= 0 || entry.bfFlags.has(DataInfoFlag::LastPieceReceived))
    return Zrc::NoMoreRows;
  if (ccb.is(CursorState::Ended)) return reportEndedCursor(uci, ccb);
  const uint64_t asked = std::clamp<uint64_t>(wanted, 1, uint64_t(entry.bytesLeft));
  LobBytes chunk;
  Zrc rc = Zrc::Ok;
  {
    // The caller reads the piece as soon as this returns, so the request can't wait in a chain.
    ScopedFlag sendNow(uci.request, RequestFlag::Chain, false);
    rc = drdaGetNextChunk(uci, ccb, entry.reference, asked, chunk);
  }
  uci.pCsrMgrCB = &ccb;  // a completion may have worked on other cursors
  if (failed(rc)) return rc;
  if (chunk.empty() || chunk.size() > asked) return Zrc::ProtocolError;
  entry.chunkAt += entry.chunk.size();
  entry.chunk = std::move(chunk);
  entry.bytesLeft -= int64_t(entry.chunk.size());
  entry.bfFlags.set(DataInfoFlag::HasData);
  if (entry.bytesLeft == 0) entry.bfFlags.set(DataInfoFlag::LastPieceReceived);
  return Zrc::Ok;
}

void csmFreeLobChunks(DataInfo& entry) {
  entry.chunkAt += entry.chunk.size();
  entry.chunk = {};
}

// The value becomes one that followed the rows.
Zrc csmRequestLobChunk(zn8UCinterface& uci, DataInfo& entry) {
  CCB& ccb = *uci.pCsrMgrCB;
  ccb.stateChanged();
  if (entry.chunkAt != 0 || !entry.chunk.empty()) return Zrc::LobValueUnexpected;
  // An empty value needs no request.
  if (entry.bytesLeft > 0) {
    if (const Zrc rc = csmGetNextLobChunk(uci, entry, uint64_t(entry.bytesLeft)); failed(rc))
      return rc;
  }
  ccb.lobValues.push_back({std::move(entry.chunk), entry.row, entry.column, /*byReference=*/true});
  entry.chunk = {};
  entry.uiMode = LobMode::FollowsRows;
  return Zrc::Ok;
}

}  // namespace zn8
