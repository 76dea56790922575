// Data callbacks that are not built yet.
#include "api/handles.h"
#include "callback/input.h"
#include "callback/output.h"
#include "diag/diag.h"

namespace zn8 {

Zrc CLI_biPutDataAtExecution(cliStmt&) { return Zrc::NotSupported; }

Zrc CLI_callbDrdaOutput(zn8UCinterface&) { return Zrc::NotSupported; }
Zrc CLI_callbDrdaExecuteOutput(zn8UCinterface&) { return Zrc::NotSupported; }

SQLRETURN CLI_getdataConvertColumn(zn8UCinterface&, cliStmt& stmt, ByteSpan, CType, int32_t,
                                   SQLLEN*) {
  return fail(stmt.diag, Msg::NotCapable);
}

}  // namespace zn8
