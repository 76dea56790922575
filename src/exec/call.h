// What follows a CALL, and the walk through its result sets.
#pragma once

#include <zn8cli.h>

#include <cstdint>

#include "platform/function_ref.h"

namespace zn8 {

struct cliDiagArea;
struct cliSectionId;
struct cliStmt;

// Stores the return value, makes the first result set the statement's cursor, and commits under
// autocommit when none is open.
SQLRETURN CLI_stpCallComplete(cliStmt& stmt, cliDiagArea& diag);

// The completion after a CALL request that did not fail; `rc` is the request's result.
SQLRETURN CLI_stpAfterCall(cliStmt& stmt, cliDiagArea& diag, SQLRETURN rc);

// A JAR-management procedure: its arguments are checked, and `runProcedure` runs only when they
// pass. Every failure is SQL_ERROR.
SQLRETURN CLI_stpExecuteCall(cliStmt& stmt, cliDiagArea& diag,
                             FunctionRef<SQLRETURN()> runProcedure);

// Makes the next result set of the statement's CALL its cursor; SQL_NO_DATA when none is left.
SQLRETURN CLI_stpTakeNextResultSet(cliStmt& stmt, cliDiagArea& diag);

// Makes the next result set of the CALL of section `call` the cursor of `stmt`.
SQLRETURN CLI_stpTakeResultSet(const cliSectionId& call, cliStmt& stmt, cliDiagArea& diag);

// The result sets of the statement's CALL that no statement has taken.
int64_t CLI_stpCountResultSets(cliStmt& stmt);

}  // namespace zn8
