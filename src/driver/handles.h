// The birth and death of connections and statements: their blocks are made here, started by the
// folders that own their records, entered where their handles find them, and at the end freed.
#pragma once

#include "blocks/handles.h"

namespace zn8 {

// A connection of `env`; null, with HY014 on `diag`, when the table is full.
cliDbc* CLI_drvNewConnect(cliEnv& env, cliDiagArea& diag);
// Frees a connection's block, under the process-wide latch. A connected one goes only under
// MultiConnect, which ends its session first.
SQLRETURN CLI_drvFreeConnect(cliDbc& dbc);

// A statement for the application; null, with HY014 on the connection, when no handle is left.
cliStmt* CLI_drvNewStmt(cliDbc& dbc);
// A statement of the driver's own, which no handle reaches. It is ended by SQL_DROP.
cliStmt& CLI_drvNewInternalStmt(cliDbc& dbc);
// Gives a statement block what a new statement starts with: its options, its descriptors and the
// monitor's record of it. A block made outside the table (a unit program's) is started with it.
void CLI_drvStartStmt(cliStmt& stmt);

}  // namespace zn8
