// Not built yet: the delivery of LOB values.
#include "csm/csm.h"

namespace zn8 {

Zrc csmTakeNextLobValue(zn8UCinterface&, DataInfo&, const LobValue&) { return Zrc::NotSupported; }

Zrc csmRequestLobChunk(zn8UCinterface&, DataInfo&) { return Zrc::NotSupported; }

}  // namespace zn8
