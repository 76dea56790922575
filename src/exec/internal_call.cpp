// The driver's own procedure calls, on a statement that lives for one call.
#include "exec/internal_call.h"
#include "exec/bind.h"
#include "exec/internal.h"

namespace zn8 {
SQLRETURN CLI_execCallInternal(cliDbc& dbc, std::string_view text,
                               std::span<const InternalParameter> parameters, cliDiagArea& diag) {
  if (!dbc.isConnected()) return fail(diag, Msg::ConnectionClosed);
  const InternalStatement internal(dbc);
  cliStmt& stmt = *internal;
  for (size_t index = 0; index < parameters.size(); ++index) {
    const auto number = static_cast<SQLUSMALLINT>(index + 1);
    if (const SQLRETURN rc = CLI_execBindParameter(stmt, number, parameters[index], diag);
        failed(rc)) {
      return rc;
    }
  }
  // The driver's texts are not scanned, so their kind is given here.
  stmt.sStmtType = StmtType::Call;
  stmt.sStmtSubType = StmtType::Call;
  stmt.iNumParams = static_cast<int32_t>(parameters.size());
  stmt.iParamsExpected = stmt.iNumParams;
  return CLI_execExecDirect(stmt, text, diag);
}

}  // namespace zn8
