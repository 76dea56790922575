// What the files of preparation and execution share.
#pragma once

#include <zn8cli.h>

#include "blocks/handles.h"
#include "diag/diag.h"
#include "exec/exec.h"

namespace zn8 {

namespace ExecSqlcode {
inline constexpr int32_t statementTooLong = -101;
inline constexpr int32_t callInCompound = -4011;
inline constexpr int32_t scrollableWithLobs = -270;
}  // namespace ExecSqlcode

// Whether the text begins with the XQUERY keyword, after blanks.
bool beginsWithXqueryKeyword(std::string_view text);

// The statements that the driver runs itself, such as a compound block's begin and end, which no
// section of the server's holds.
bool runsOnClient(StmtType type);

// A statement that SQLPrepare or SQLExecDirect prepares from the application's text is no longer
// one of a bound package: it gives up the package's section, unless a statement attribute named it.
void leaveBoundPackage(cliStmt& stmt) noexcept;

// Posts an SQLCA of the driver's own, built in the connection's.
SQLRETURN failWithSqlcode(cliStmt& stmt, int32_t sqlcode, cliDiagArea& diag);

// A Velmoran server's own SQLCODE for a condition, as the other servers report it.
int32_t commonSqlcode(const cliDbc& dbc, int32_t sqlcode);

// The SQLCODE of a record as the repairs of a refused statement read it: Derby refuses statements
// with a few codes for all conditions, and names the condition by its SQLSTATE.
int32_t refusalCodeOf(const cliDbc& dbc, const cliDiagRecord& record);

// Prepares the statement's own text again after the server refused it with one of the SQLCODEs
// that a new prepare may cure. `diag` holds the refusal, and afterwards the retry's records.
SQLRETURN CLI_execRePrepare(cliStmt& stmt, cliDiagArea& diag);

// Asks the server for the statement's parameters, unless they are described already; a warning
// of that request is kept.
SQLRETURN CLI_execObtainParamDescription(cliStmt& stmt, cliDiagArea& diag);

// A connection that has had to ask the server about markers asks for them with its later
// prepares, unless the application gave the level itself. The level stays.
void CLI_execDescribeMarkersWithPrepares(cliDbc& dbc) noexcept;

// The first negative SQLCODE that a server reported in the area; 0 when there is none.
int32_t firstServerError(const cliDiagArea& area);

// Under autocommit, ends the unit of work that a failed statement left open, unless a cursor of
// the connection would be closed by it. A CALL may be rolled back instead (`callAware`).
void CLI_execEndUowAfterError(cliStmt& stmt, bool callAware, cliDiagArea& diag);

// The seamless failover gate, where the application hears `whenCommitLost` of a request that met
// the reroute after its commit had gone out: that of a statement, or of the end of a transaction.
bool CLI_execSeamlessFailoverCheck(cliDbc& dbc, cliDiagArea& diag, int16_t& attempts,
                                   Msg whenCommitLost);

// Rewrites the cursor name after WHERE CURRENT OF into the name that the server knows.
SQLRETURN CLI_execResolveCursorRef(cliStmt& stmt, cliDiagArea& diag);
// Before a positioned statement runs, the server's cursor that it names is put on the row that the
// application stands on, or the statement fails (24000) where it can't be, and changes nothing.
SQLRETURN CLI_execPlaceNamedCursor(cliStmt& stmt, cliDiagArea& diag);

// Whether the server holds a unit of work open for the connection.
bool unitOfWorkOpen(const cliDbc& dbc);

// Column-wise multi-row input inside the application's chain: the buffers that an execution's
// single row is copied into, sent together when they are full or the chain ends.
SQLRETURN CLI_execAllocColumnBuffers(cliStmt& stmt, cliDiagArea& diag);
// Buffers the execution's row, or runs it alone when it does not fit; SQL_SUCCESS when it was
// only buffered, else the result of the execution that ran.
SQLRETURN CLI_execFlushParamBuffers(cliStmt& stmt, cliDiagArea& diag);
// Sends the buffered rows as one array execution; a MERGE sends the rows that met a duplicate key
// again, as often as SQL_ATTR_RETRY_ON_MERGE allows. Each row's records carry its place in the
// chain as their row number.
SQLRETURN CLI_execRetryMerge(cliStmt& stmt, cliDiagArea& diag);
SQLRETURN CLI_execFreeArrayBuffers(cliStmt& stmt, cliDiagArea& diag);
// The size of parameter `number`'s element in the buffers; 0 when it can't be buffered. Elements
// are smaller than `longestColumnElement`.
inline constexpr int32_t longestColumnElement = 131072;
int32_t CLI_execColumnElementSize(const cliStmt& stmt, int16_t number);

// Whether the length or indicator of a bound value says that it is given at execution.
bool asksForDataAtExecution(const BoundValue& value);

// Opens the collection of the values that the application gives at execution, when some parameter
// asks for that: SQL_NEED_DATA. SQL_SUCCESS when none does.
SQLRETURN CLI_execOpenDataAtExecution(cliStmt& stmt, cliDiagArea& diag);

// Whether the values given at execution that were converted already still match the input data
// descriptor, so that the execution can be repeated with them.
bool CLI_execStreamedParamsMatch(const cliStmt& stmt);

}  // namespace zn8
