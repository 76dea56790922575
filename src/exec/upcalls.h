// What the statements ask of the folders above them: new statements, which the driver makes, and a
// statement that runs another's work (the restart of a session after a reroute, the identity value,
// the connection of a shared set, the description of a CALL by the catalog's query, the statement
// attributes that a prepare applies).
#pragma once

#include <zn8cli.h>

#include <string_view>

#include "api/upcall.h"

namespace zn8 {

struct cliDbc;
struct cliDiagArea;
struct cliStmt;

// driver/upcalls.cpp fills it in before the first environment is made.
struct ExecUpcalls {
  // Makes a statement for the application (CLI_drvNewStmt), and one of the driver's own
  // (CLI_drvNewInternalStmt), for the statements' makers of this folder and those above it.
  Upcall<cliStmt*(cliDbc& dbc)> newStatement{"exec.newStatement"};
  Upcall<cliStmt&(cliDbc& dbc)> newInternalStatement{"exec.newInternalStatement"};
  // After a reroute, the new session gets what a connect sends (CLI_conRestartSession).
  Upcall<void(cliDbc& dbc)> restartSession{"exec.restartSession"};
  // The identity value after a chain of buffered inserts, by a query (CLI_csiGetIdentityVal) or
  // by the driver's static package on the open-systems servers (CLI_csiGetIdentityValStatic).
  Upcall<SQLRETURN(cliDbc& dbc, cliDiagArea& diag)> identityValue{"exec.identityValue"};
  Upcall<SQLRETURN(cliStmt& stmt, cliDiagArea& diag)> identityValueStatic{
      "exec.identityValueStatic"};
  // Under MultiConnect, moves the statement to the connection of its set that it runs on
  // (CLI_execGetNewConnection).
  Upcall<SQLRETURN(cliStmt& stmt, cliDiagArea& diag)> chooseConnection{"exec.chooseConnection"};
  // Describes a CALL's parameters by the catalog's query of the procedure's columns
  // (CLI_stpDescribeCallParams).
  Upcall<SQLRETURN(cliStmt& stmt, cliDiagArea& diag)> describeCallParameters{
      "exec.describeCallParameters"};
  // Sets a statement attribute (CLI_optSetStmtAttr), and applies NAME=number;... as a captured
  // statement's attributes (CLI_optApplyStmtAttrList).
  Upcall<SQLRETURN(cliStmt& stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length,
                   cliDiagArea& diag)>
      setStatementAttribute{"exec.setStatementAttribute"};
  Upcall<void(cliStmt& stmt, std::string_view list)> applyStatementAttributes{
      "exec.applyStatementAttributes"};
};
extern ExecUpcalls execUpcalls;

}  // namespace zn8
