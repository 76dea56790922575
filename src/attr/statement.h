// Statement attributes, and the kind of cursor that four of them add up to.
#pragma once

#include <zn8cli.h>

#include "config/options.h"
#include "diag/messages.h"
#include "request/cursor_rules.h"

namespace zn8 {

struct cliDiagArea;
struct cliStmt;

// `value` is an integer, a pointer, or a text in the application's 8-bit code page.
SQLRETURN CLI_optSetStmtAttr(cliStmt& stmt, SQLINTEGER attribute, SQLPOINTER value,
                             SQLINTEGER length, cliDiagArea& diag);

// An ODBC 2 form (`function` names it) refuses an attribute that takes a pointer, as 64 bits
// can't pass through it; the connection's SQLOptionPtrError asks for this.
SQLRETURN CLI_optRefuseAsOption(std::string_view function, cliDiagArea& diag);

// Applies NAME=number;NAME=number... and passes over whatever is refused.
void CLI_optApplyStmtAttrList(cliStmt& stmt, std::string_view list);

// The attributes that start work of their own: chains and loads.
SQLRETURN CLI_optStartStmtWork(cliStmt& stmt, SQLINTEGER attribute, SQLPOINTER value,
                               cliDiagArea& diag);

}  // namespace zn8
