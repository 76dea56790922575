// What the requests of statements share.
#pragma once

#include <span>

#include "platform/function_ref.h"
#include "request/internal.h"
#include "request/upcalls.h"

namespace zn8 {

// The attributes and options that a prepare or an execute immediate sends.
cliRequestOptions requestOptionsOf(const cliStmt& stmt);

// Holds the requests back for `reason`, unless the application's chain or a compound statement
// holds them already.
void holdRequestsFor(cliDbc& dbc, ChainReason reason);

// Whether a captured static section may serve the statement.
bool takesStaticPath(const cliStmt& stmt);
// Decides whether the statement runs in a captured static section; sets `runDynamically` when it
// does not.
SQLRETURN CLI_sqlCheckStaticExecution(cliStmt& stmt, bool& runDynamically, cliDiagArea& diag);

// An empty area of the handle that `like` belongs to, for records that may yet be dropped.
cliDiagArea scratchArea(const cliDiagArea& like);

// Under MultiConnect another connection's work may drop the statement at the server. A request
// that `send` makes, refused for that with one of `droppedSqlcodes`, is made once more after a new
// prepare, and the repeated request's outcome is the one that counts, as the first changed nothing.
SQLRETURN CLI_sqlRepeatIfDropped(cliStmt& stmt, cliDiagArea& diag,
                                 std::span<const int32_t> droppedSqlcodes,
                                 FunctionRef<SQLRETURN(cliDiagArea&)> send);

// Records a statement that was prepared or executed in the captures that the connection keeps.
void recordInCaptures(cliStmt& stmt, CaptureStage stage);

// An execute that changed no row reports it as a warning, not as no data, where it ran an array
// of which another set changed rows, or the connection's patch asks for it.
SQLRETURN noDataAsWarning(const cliStmt& stmt, SQLRETURN rc);

// Sends the query optimization level that the statement wants, ahead of its own request.
SQLRETURN CLI_sqlBringOptimizationUpToDate(cliStmt& stmt, cliDiagArea& diag);
// After a switch of user the settings of a connect go ahead of the application's next statement.
SQLRETURN CLI_sqlSendPendingSettings(cliStmt& stmt, cliDiagArea& diag);

// Readies a CALL request of the driver's own package: the name, and the section for a procedure
// with or without parameters.
SQLRETURN CLI_stpSetupCallRequest(cliStmt& stmt, cliDiagArea& diag);

}  // namespace zn8
