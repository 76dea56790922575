// The workers of the catalog functions, which their exports run in the frame: each takes the
// function's name arguments in the order of its parameter list.
#pragma once

#include <span>

#include "blocks/handles.h"
#include "blocks/text.h"

namespace zn8 {

using Names = std::span<const AppText>;

SQLRETURN tables(cliStmt& stmt, Names a, cliDiagArea& diag);
SQLRETURN columns(cliStmt& stmt, Names a, cliDiagArea& diag);
SQLRETURN statistics(cliStmt& stmt, Names a, SQLUSMALLINT unique, SQLUSMALLINT accuracy,
                     cliDiagArea& diag);
SQLRETURN specialColumns(cliStmt& stmt, SQLUSMALLINT identifierType, Names a, SQLUSMALLINT scope,
                         SQLUSMALLINT nullable, cliDiagArea& diag);
SQLRETURN primaryKeys(cliStmt& stmt, Names a, cliDiagArea& diag);
// The names of the primary key's table, then of the foreign key's.
SQLRETURN foreignKeys(cliStmt& stmt, Names a, cliDiagArea& diag);
SQLRETURN tablePrivileges(cliStmt& stmt, Names a, cliDiagArea& diag);
SQLRETURN columnPrivileges(cliStmt& stmt, Names a, cliDiagArea& diag);
SQLRETURN procedures(cliStmt& stmt, Names a, cliDiagArea& diag);
SQLRETURN procedureColumns(cliStmt& stmt, Names a, cliDiagArea& diag);
// With a module after the names.
SQLRETURN extendedProcedures(cliStmt& stmt, Names a, cliDiagArea& diag);
SQLRETURN extendedProcedureColumns(cliStmt& stmt, Names a, cliDiagArea& diag);

}  // namespace zn8
