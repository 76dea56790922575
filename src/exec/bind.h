// Binding parameters: an application's buffers and types become records of the APD and the IPD.
#pragma once

#include "blocks/c_types.h"
#include "exec/internal_call.h"

namespace zn8 {

struct cliFileRef;
struct cliStmt;

// The worker of SQLBindParameter, which also binds the parameters of the driver's own statements.
// A bind that is refused changes nothing.
SQLRETURN CLI_execBindParameter(cliStmt& stmt, SQLUSMALLINT iPar, InternalParameter parameter,
                                cliDiagArea& diag);

// The same with a C type by its index, also one that only the driver binds (the OLE DB value
// types), in place of `parameter.cType`.
SQLRETURN CLI_execBindDriverParameter(cliStmt& stmt, SQLUSMALLINT iPar, InternalParameter parameter,
                                      CType cType, cliDiagArea& diag);

SQLRETURN CLI_execBindFileToParam(cliStmt& stmt, SQLUSMALLINT iPar, SQLSMALLINT sqlType,
                                  const cliFileRef& file, SQLLEN* indicator, cliDiagArea& diag);

}  // namespace zn8
