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
SQLRETURN CLI_sqlCloseQuery(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }
// No fetch takes locators on the driver's account yet, so there are none to free.
SQLRETURN CLI_sqlFreeLocators(cliStmt& stmt, cliDiagArea& diag) {
  return stmt.iLocatorsToFree == 0 ? SQL_SUCCESS : fail(diag, Msg::NotCapable);
}

void CLI_sqlConnInfoReport(cliDbc&, const sqlca&) {}

}  // namespace zn8
