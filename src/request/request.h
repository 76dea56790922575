// Requests to the server, and their completion.
#pragma once

#include <zn8cli.h>

namespace zn8 {

struct cliDbc;

// Logs the state of the connection when the SQLCODE is one that Zn8DumpSQLCodes lists.
void CLI_sqlConnInfoReport(cliDbc& dbc, const sqlca& ca);

}  // namespace zn8
