// Not built yet: the requests of statements, and the report that Zn8DumpSQLCodes asks for.
#include "diag/diag.h"
#include "request/request.h"

namespace zn8 {

SQLRETURN CLI_sqlDescribe(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }
SQLRETURN CLI_sqlCloseQuery(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }
SQLRETURN CLI_sqlFreeLocators(cliStmt&, cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }

void CLI_sqlConnInfoReport(cliDbc&, const sqlca&) {}

}  // namespace zn8
