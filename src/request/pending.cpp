// Not built yet: the requests of statements, and the report that Zn8DumpSQLCodes asks for.
#include "diag/diag.h"
#include "request/request.h"

namespace zn8 {

SQLRETURN CLI_sqlPrepare(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }
SQLRETURN CLI_sqlBuildInputDD(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }
SQLRETURN CLI_sqlExecute(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }
SQLRETURN CLI_sqlExecuteCall(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }
SQLRETURN CLI_sqlExecuteImmediate(cliStmt&, cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}
SQLRETURN CLI_sqlExecuteSet(cliStmt&, bool, cliDiagArea& diag, bool) {
  return fail(diag, Msg::NotCapable);
}
SQLRETURN CLI_sqlOpenQuery(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }
SQLRETURN CLI_sqlDescribe(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }
SQLRETURN CLI_sqlFetch(cliStmt&, FetchRequest, int64_t, int64_t*, uint16_t*, sqlca&,
                       cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}
SQLRETURN CLI_sqlQueryRowCount(cliStmt&, cliDiagArea& diag, int64_t&) {
  return fail(diag, Msg::NotCapable);
}
SQLRETURN CLI_sqlCloseQuery(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }
SQLRETURN CLI_sqlFreeLocators(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }

void CLI_sqlConnInfoReport(cliDbc&, const sqlca&) {}

SQLRETURN CLI_sqlPingServer(cliDbc&, int32_t&, cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}

}  // namespace zn8
