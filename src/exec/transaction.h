// The unit of work: commit and rollback, of one connection or of all those of an environment.
#pragma once

#include <zn8cli.h>

namespace zn8 {

struct cliDbc;
struct cliDiagArea;
struct cliEnv;
struct cliStmt;

// Commits (SQL_COMMIT) or rolls back one connection, or every connection of an environment.
SQLRETURN CLI_miscEndTran(cliDbc& dbc, SQLSMALLINT fType, cliDiagArea& diag);
SQLRETURN CLI_miscEndTran(cliEnv& env, SQLSMALLINT fType, cliDiagArea& diag);

// Under autocommit, the commit that follows the rows that one SQLSetPos or SQLBulkOperations
// changed through the statement's cursor; it closes the cursors that aren't held, the statement's
// among them. Nothing is sent where no unit of work is open.
SQLRETURN CLI_execCommitChangesThroughCursor(cliStmt& stmt, cliDiagArea& diag);

// How a logical connection that rides on a shared set ends its unit of work there; the
// connection's owner hands it in, as the set is its own.
using SharedWorkEnd = SQLRETURN (*)(cliDbc& home, SQLSMALLINT fType, cliDiagArea& diag);

// The workers of SQLEndTran and SQLTransact.
SQLRETURN endTransaction(cliDbc& dbc, SQLSMALLINT fType, SharedWorkEnd endSharedWork);
SQLRETURN endTransaction(cliEnv& env, SQLSMALLINT fType);

// Whether a request of one of the connection's statements waits for data-at-execution values.
bool isWaitingForData(const cliDbc& dbc);

// Whether a chain of executions or a bulk load is open.
bool isInBatch(const cliDbc& dbc);

// Ends a statement's open streamed sequence of values given at execution, so that a forced
// rollback can follow.
SQLRETURN CLI_csiEndTranStatements(cliStmt& stmt, cliDbc& dbc);

}  // namespace zn8
