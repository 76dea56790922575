// The workers behind the functions that allocate and free environments.
#pragma once

#include "blocks/handles.h"

namespace zn8 {

enum class EnvStyle { Odbc2, Odbc3 };

// These run under the process-wide latch.
SQLRETURN CLI_allocNewEnv(EnvStyle style, SQLHENV* phEnv);
SQLRETURN CLI_allocFreeEnv(SQLHENV hEnv, cliEnv& env);

// Moves the environment named by `hEnv` between the shared ODBC 2 block and a block of its own.
// When it returns SQL_SUCCESS `env` may be gone: the frame looks the handle up again.
SQLRETURN CLI_allocFreeEnvEx(SQLHENV hEnv, cliEnv& env, SQLINTEGER odbcVersion);

}  // namespace zn8
