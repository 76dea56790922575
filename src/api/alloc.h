// The workers behind the functions that allocate and free handles.
#pragma once

#include "api/handles.h"

namespace zn8 {

enum class EnvStyle { Odbc2, Odbc3 };

// These run under the process-wide latch.
SQLRETURN CLI_allocNewEnv(EnvStyle style, SQLHENV* phEnv);
SQLRETURN CLI_allocFreeEnv(SQLHENV hEnv, cliEnv& env);
SQLRETURN CLI_allocFreeConnect(cliDbc& dbc);

// A statement for the application; null, with HY014 on the connection, when no handle is left.
cliStmt* CLI_allocNewStmt(cliDbc& dbc);
// Drops a statement of the application, and keeps its handle for the next if none is kept yet.
SQLRETURN CLI_allocCacheStmt(cliStmt& stmt);
SQLRETURN closeCursor(cliStmt& stmt);

}  // namespace zn8
