// What a CALL, and SQLGetDiagField's dump, ask of the connection's cache of procedure descriptions.
#pragma once

#include <zn8cli.h>

#include <string_view>

#include "blocks/proc_cache.h"

namespace zn8 {

struct cliDiagArea;
struct cliStmt;

// The procedure name as the CALL wrote it; empty when the statement is no CALL.
std::string_view CLI_stpCallName(const cliStmt& stmt);

// A hit counts.
bool CLI_stpFindCachedProc(cliStmt& stmt);
// Files the statement's parameter description (none with `noDescription`) under its procedure.
SQLRETURN CLI_stpCacheProc(cliStmt& stmt, bool noDescription, cliDiagArea& diag);
void CLI_stpUncacheProc(cliStmt& stmt);

// Carries out `command` and gives its report, line by line as far as whole lines fit in `room`
// bytes with a terminator.
String CLI_stpDumpProcCache(cliStmt& stmt, int32_t command, size_t room);

// On a hit, the cached description becomes the statement's, and a hit counts.
SQLRETURN CLI_stpLoadCachedProc(cliStmt& stmt, cliDiagArea& diag);

}  // namespace zn8
