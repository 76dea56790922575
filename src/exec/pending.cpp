// Not built yet: chains, asynchronous calls, cancel, client
// reroute and values given at execution.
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

SQLRETURN CLI_asyncPostRequest(cliStmt&, const ApiFunction&, FunctionRef<SQLRETURN(cliStmt&)>,
                               cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}

void CLI_asyncStopListener(cliDbc&) noexcept {}

bool CLI_asyncAvailable() noexcept { return false; }

bool CLI_execSeamlessFailoverCheck(cliDbc&, cliDiagArea&, int16_t&) { return false; }

void CLI_miscCancelStmt(cliStmt&) noexcept {}

// Chains are never opened, so no execution is ever buffered column-wise.
SQLRETURN CLI_execAllocColumnBuffers(cliStmt&, cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}
SQLRETURN CLI_execFlushParamBuffers(cliStmt&, cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}
SQLRETURN CLI_execFreeArrayBuffers(cliStmt&, cliDiagArea&) { return SQL_SUCCESS; }

}  // namespace zn8

namespace zn8 {

// Values given at execution are not collected yet.
SQLRETURN CLI_execOpenDataAtExecution(cliStmt& stmt, cliDiagArea& diag) {
  const cliDescriptor& apd = *stmt.pAPD;
  const size_t end = std::min(size_t(std::max(stmt.iNumParams, 0)) + 1, apd.app.size());
  for (size_t row = 0; row < std::max<SQLULEN>(apd.uiArraySize, 1); ++row) {
    for (size_t number = 1; number < end; ++number) {
      const BoundValue value = apd.addressesOf(apd.app[number], row);
      if (asksForDataAtExecution(value)) return fail(diag, Msg::NotCapable);
    }
  }
  return SQL_SUCCESS;
}

}  // namespace zn8

namespace zn8 {

// No value given at execution is kept converted, so none can stand in the way.
bool CLI_execDataAtExecStillFits(const cliStmt&) { return true; }

}  // namespace zn8
