// Not built yet: the report that Zn8DumpSQLCodes asks for, and the ping.
#include "diag/diag.h"
#include "request/request.h"

namespace zn8 {

void CLI_sqlConnInfoReport(cliDbc&, const sqlca&) {}

SQLRETURN CLI_sqlPingServer(cliDbc&, int32_t&, cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}

}  // namespace zn8
