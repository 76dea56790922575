// Statement attributes, and the kind of cursor that four of them add up to.
#pragma once

#include <zn8cli.h>

#include "attr/options.h"
#include "diag/messages.h"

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

// A tentative kind lasts until the next prepare.
enum class KindChange : bool { Tentative, Applied };

// Moves to the kind that comes closest to a cursor type, concurrency, scrollability or sensitivity.
// Gives Msg::None, OptionValueChanged, or for a refusal InvalidOption or NotCapable.
Msg CLI_optAdjustCursorAttrs(const cliDbc& dbc, cliStmtOptions& options, SQLINTEGER attribute,
                             int64_t value, KindChange change = KindChange::Applied);
Msg CLI_optAdjustCursorAttrs(cliStmt& stmt, SQLINTEGER attribute, int64_t value,
                             KindChange change = KindChange::Applied);
void CLI_optCommitCursorKind(cliStmt& stmt);
int32_t CLI_optGetCursorAttr(const cliStmt& stmt, SQLINTEGER attribute);
// What a statement given these options would report before its cursor opens.
int32_t CLI_optGetCursorAttr(const cliDbc& dbc, const cliStmtOptions& options,
                             SQLINTEGER attribute);

// The collection of the packages that a statement of this REOPT setting runs in: those that
// re-optimise have collections of their own.
String CLI_optReoptCollection(const cliDbc& dbc, int32_t reopt);

// Makes the next execution of a prepared statement prepare it again.
void prepareAgain(cliStmt& stmt);

// The attributes that start work of their own: chains and loads.
SQLRETURN CLI_optStartStmtWork(cliStmt& stmt, SQLINTEGER attribute, SQLPOINTER value,
                               cliDiagArea& diag);

}  // namespace zn8
