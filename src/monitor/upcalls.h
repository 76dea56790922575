// What the monitor asks of the statements above it: the SET statements and the procedure call
// that it runs on the driver's own statements, which it is given by the driver.
#pragma once

#include <zn8cli.h>

#include <span>
#include <string_view>

#include "api/upcall.h"
#include "blocks/handles.h"
#include "blocks/internal_parameter.h"

namespace zn8 {

// driver/upcalls.cpp fills it in before the first environment is made.
struct MonitorUpcalls {
  // Makes a statement of the driver's own (CLI_drvNewInternalStmt).
  Upcall<cliStmt&(cliDbc& dbc)> newInternalStatement{"monitor.newInternalStatement"};
  // Prepares and executes a statement (CLI_execPrepare, CLI_execExecute).
  Upcall<SQLRETURN(cliStmt& stmt, std::string_view text, cliDiagArea& diag)> prepare{
      "monitor.prepare"};
  Upcall<SQLRETURN(cliStmt& stmt, cliDiagArea& diag)> execute{"monitor.execute"};
  // Closes, resets or releases a statement (CLI_allocFreeStmt).
  Upcall<SQLRETURN(cliStmt& stmt, FreeStmt option, cliDiagArea& diag)> freeStatement{
      "monitor.freeStatement"};
  // Prepares, binds and executes a procedure call on an internal statement (CLI_execCallInternal).
  Upcall<SQLRETURN(cliDbc& dbc, std::string_view text,
                   std::span<const InternalParameter> parameters, cliDiagArea& diag)>
      callInternal{"monitor.callInternal"};
};
extern MonitorUpcalls monitorUpcalls;

}  // namespace zn8
