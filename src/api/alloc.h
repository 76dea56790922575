// The workers behind the functions that allocate and free handles.
#pragma once

#include "blocks/handles.h"

namespace zn8 {

enum class EnvStyle { Odbc2, Odbc3 };

// These run under the process-wide latch.
SQLRETURN CLI_allocNewEnv(EnvStyle style, SQLHENV* phEnv);
SQLRETURN CLI_allocFreeEnv(SQLHENV hEnv, cliEnv& env);

// A statement for the application; null, with HY014 on the connection, when no handle is left.
cliStmt* CLI_allocNewStmt(cliDbc& dbc);

}  // namespace zn8
