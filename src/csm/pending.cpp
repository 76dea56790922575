// Not built yet: reading LOB values that the server keeps by reference.
#include "api/handles.h"
#include "csm/csm.h"

namespace zn8 {

Zrc csmRequestLobChunk(zn8UCinterface&, DataInfo&) { return Zrc::NotSupported; }

}  // namespace zn8
