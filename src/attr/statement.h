// Statement attributes, and the kind of cursor that four of them add up to.
#pragma once

#include <zn8cli.h>

#include "blocks/handles.h"
#include "blocks/messages.h"
#include "config/options.h"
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

// The host's load utility: SQL_ATTR_ZN8ZLOAD_BEGIN readies the utility and leaves the statement
// waiting for the data, which SQLPutData gives; SQL_ATTR_ZN8ZLOAD_END sends the utility statement
// and the data, and keeps the load's messages.
SQLRETURN CLI_optBeginHostLoad(cliStmt& stmt, cliDiagArea& diag);
SQLRETURN CLI_optEndHostLoad(cliStmt& stmt, cliDiagArea& diag);
// The days of the year before the first of the month (1 to 12).
uint32_t CLI_optDaysBeforeMonth(int32_t year, int32_t month);
// A load's utility id: "ZLOAD", the day of the year and the local time to a hundredth.
void CLI_optMakeZloadUtilityId(char (&id)[cliHostLoad::idLength + 1], WallTime now);

// The attributes that start work of their own: chains and loads.
SQLRETURN CLI_optStartStmtWork(cliStmt& stmt, SQLINTEGER attribute, SQLPOINTER value,
                               cliDiagArea& diag);

}  // namespace zn8
