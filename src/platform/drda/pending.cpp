// Requests that are not built yet.
#include "platform/drda/drda.h"

namespace zn8 {

Zrc drdaPing(zn8UCinterface&, size_t, size_t) { return Zrc::NotSupported; }

Zrc drdaFreeReference(zn8UCinterface&, const ServerCursor&, uint64_t) { return Zrc::NotSupported; }

}  // namespace zn8
