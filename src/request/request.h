// Requests to the server, and their completion.
#pragma once

#include <zn8cli.h>

namespace zn8 {

struct cliDbc;
struct cliDiagArea;

void CLI_sqlInstallInterface(cliDbc& dbc);
SQLRETURN CLI_sqlCommit(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_sqlRollback(cliDbc& dbc, cliDiagArea& diag);

// Logs the state of the connection when the SQLCODE is one that Zn8DumpSQLCodes lists.
void CLI_sqlConnInfoReport(cliDbc& dbc, const sqlca& ca);

}  // namespace zn8
