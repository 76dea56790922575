// What follows a CALL, and the walk through its result sets.
#pragma once

#include <zn8cli.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/function_ref.h"
#include "platform/nls/nls.h"
#include "platform/os/memory.h"

namespace zn8 {

struct cliDiagArea;
struct cliSectionId;
struct cliStmt;

// How the procedure name of a CALL is read from its text.
struct ProcNameRules {
  bool fold = true;         // unquoted parts are upper-cased, in `codePage`
  bool hasMarkers = false;  // the statement has parameter markers
  bool onlyReturnMarker = false;
  CodePage codePage = cpUtf8;
};

// The name between CALL and its argument list, without its quotes; nullopt when the text names
// no procedure or its quotes don't pair.
std::optional<String> CLI_stpParseProcName(std::string_view text, const ProcNameRules& rules);

// Takes the statement's procedure name from its text; 37000 when there is none. `copy` asks for the
// name as the server resolves it, unquoted parts upper-cased.
SQLRETURN CLI_stpExtractProcName(cliStmt& stmt, bool copy, cliDiagArea& diag);

// Readies a CALL request of the driver's own package: the name, and the section for a procedure
// with or without parameters.
SQLRETURN CLI_stpSetupCallRequest(cliStmt& stmt, cliDiagArea& diag);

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
