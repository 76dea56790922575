// What follows a CALL, and the walk through its result sets.
#pragma once

#include <zn8cli.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/drda/data_descriptor.h"

#include "platform/function_ref.h"
#include "platform/nls/nls.h"
#include "platform/os/memory.h"

namespace zn8 {

struct cliDiagArea;
struct cliSectionId;
struct cliStmt;

// Scans the CALL's text once more as an escape clause, which records its literal arguments; the
// CALL then runs by name.
SQLRETURN CLI_stpRescanCallAsEscape(cliStmt& stmt, cliDiagArea& diag);

// Runs a CALL by name (CLI_sqlExecuteCall), its text scanned again first when the scan has yet to
// record its literal arguments.
SQLRETURN CLI_stpCallByName(cliStmt& stmt, cliDiagArea& diag);

// After a CALL failed: runs it once more where its error says that another way may work. SQL_ERROR
// with the first execution's records when there was no retry, or the retry failed as the first.
SQLRETURN CLI_stpRetryCall(cliStmt& stmt, cliDiagArea& diag);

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
