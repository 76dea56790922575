// The workers of SQLParamData and SQLPutData.
#pragma once

#include "blocks/handles.h"
#include "exec/exec.h"

namespace zn8 {

// Offers the next parameter whose value is given at execution (SQL_NEED_DATA, with its token in
// `*pValue` when that is not null), or, when every value is in, runs the execution that waited.
SQLRETURN CLI_execParamData(cliStmt& stmt, SQLPOINTER* pValue, cliDiagArea& diag);

// Adds a piece to the value of the parameter offered.
SQLRETURN CLI_execPutData(cliStmt& stmt, const void* data, SQLLEN length, cliDiagArea& diag);

// Whether a row change of SQLSetPos or SQLBulkOperations waits for data at execution, on the
// statement that the driver generated for it; a cancel or a close ends the wait without running
// the change.
bool CLI_scrolHasPendingData(const cliStmt& stmt);
void CLI_scrolEndPendingData(cliStmt& stmt) noexcept;

}  // namespace zn8
