// Statement execution is not built yet, nor are asynchronous calls, cancel and client reroute.
#include "api/handles.h"
#include "diag/diag.h"
#include "exec/exec.h"
#include "exec/internal_call.h"

namespace zn8 {

SQLRETURN CLI_execCallInternal(cliDbc&, std::string_view, std::span<const InternalParameter>,
                               cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}

SQLRETURN CLI_execBeginChain(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }

SQLRETURN CLI_execEndChain(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }

SQLRETURN CLI_asyncPostRequest(cliStmt&, const ApiFunction&, FunctionRef<SQLRETURN(cliStmt&)>,
                               cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}

void CLI_asyncStopListener(cliDbc&) noexcept {}

bool CLI_execSeamlessFailoverCheck(cliDbc&, cliDiagArea&, int16_t&) { return false; }

void CLI_miscCancelStmt(cliStmt&) noexcept {}

}  // namespace zn8
