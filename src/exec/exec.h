// Preparing and executing statements.
#pragma once

#include <zn8cli.h>

#include "api/functions.h"
#include "platform/function_ref.h"

namespace zn8 {

struct cliDbc;
struct cliDiagArea;
struct cliStmt;

// Hands a call to the connection's listener thread, or polls the call that runs there.
SQLRETURN CLI_asyncPostRequest(cliStmt& stmt, const ApiFunction& api,
                               FunctionRef<SQLRETURN(cliStmt&)> worker, cliDiagArea& diag);

void CLI_asyncStopListener(cliDbc& dbc) noexcept;

// Whether the call just made is to be repeated on a rerouted connection.
bool CLI_execSeamlessFailoverCheck(cliDbc& dbc, cliDiagArea& diag, int16_t& attempts);

// SQL_ATTR_CHAINING_BEGIN and SQL_ATTR_CHAINING_END.
SQLRETURN CLI_execBeginChain(cliStmt& stmt, cliDiagArea& diag);
SQLRETURN CLI_execEndChain(cliStmt& stmt, cliDiagArea& diag);

// Completes a cancel that arrived during a call.
void CLI_miscCancelStmt(cliStmt& stmt) noexcept;

// Gives the statement's package section back to its connection.
void CLI_csrFreeSection(cliStmt& stmt) noexcept;

}  // namespace zn8
