// Not built yet: asynchronous calls, cancel and client reroute.
#include <cstring>

#include "api/handles.h"
#include "diag/diag.h"
#include "exec/exec.h"
#include "exec/internal.h"
#include "exec/internal_call.h"

namespace zn8 {

SQLRETURN CLI_asyncPostRequest(cliStmt&, const ApiFunction&, FunctionRef<SQLRETURN(cliStmt&)>,
                               cliDiagArea& diag) {
  // The worker passed in is not run; the call ends with this record in `diag`.
  return fail(diag, Msg::NotCapable);
}

void CLI_asyncStopListener(cliDbc&) noexcept {}

bool CLI_asyncAvailable() noexcept { return false; }

// The answer false ends the loop in runNextMember after its first pass, and `attempts` keeps the
// caller's value.
bool CLI_execSeamlessFailoverCheck(cliDbc&, cliDiagArea&, int16_t&) { return false; }

void CLI_miscCancelStmt(cliStmt&) noexcept {}

}  // namespace zn8
