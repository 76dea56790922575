// Not built yet: compound statements, and the report that Zn8DumpSQLCodes asks for.
#include "diag/diag.h"
#include "request/request.h"

namespace zn8 {

// Compound statements are collected on the client, which is not built yet.
SQLRETURN CLI_sqlBeginCompound(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }
SQLRETURN CLI_sqlEndCompound(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }

void CLI_sqlConnInfoReport(cliDbc&, const sqlca&) {}

SQLRETURN CLI_sqlPingServer(cliDbc&, int32_t&, cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}

}  // namespace zn8
