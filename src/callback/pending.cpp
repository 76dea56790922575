// Data callbacks that are not built yet.
#include "api/handles.h"
#include "callback/input.h"
#include "callback/output.h"
#include "diag/diag.h"

namespace zn8 {

Zrc CLI_biPutDataAtExecution(cliStmt&) { return Zrc::NotSupported; }

Zrc CLI_callbDrdaExecuteOutput(zn8UCinterface&) { return Zrc::NotSupported; }

}  // namespace zn8
