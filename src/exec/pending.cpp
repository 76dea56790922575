// Not built yet: chains.
#include <cstring>

#include "api/handles.h"
#include "diag/diag.h"
#include "exec/exec.h"
#include "exec/internal.h"
#include "exec/internal_call.h"

namespace zn8 {

SQLRETURN CLI_execBeginChain(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }

SQLRETURN CLI_execEndChain(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }

bool CLI_execChainsAvailable() noexcept { return false; }

// Chains are never opened, so no execution is ever buffered column-wise.
SQLRETURN CLI_execAllocColumnBuffers(cliStmt&, cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}
SQLRETURN CLI_execFlushParamBuffers(cliStmt&, cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}
SQLRETURN CLI_execFreeArrayBuffers(cliStmt&, cliDiagArea&) { return SQL_SUCCESS; }

}  // namespace zn8
