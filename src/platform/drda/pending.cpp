// Requests that are not built yet.
#include "platform/drda/drda.h"

namespace zn8 {

Zrc drdaFreeReference(zn8UCinterface&, const ServerCursor&, uint64_t) { return Zrc::NotSupported; }

}  // namespace zn8
