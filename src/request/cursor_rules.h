// The kind of cursor that a statement's four cursor attributes add up to, on the server at hand.
#pragma once

#include <zn8cli.h>

#include <cstdint>

#include "blocks/messages.h"

namespace zn8 {

struct cliDbc;
struct cliStmt;
struct cliStmtOptions;

// A tentative kind lasts until the next prepare.
enum class KindChange : bool { Tentative, Applied };

// Moves to the kind that comes closest to a cursor type, concurrency, scrollability or sensitivity.
// Gives Msg::None, OptionValueChanged, or for a refusal InvalidAttributeValue (a value outside
// the attribute's list), InvalidOption (an attribute that is no cursor aspect) or NotCapable.
Msg CLI_optAdjustCursorAttrs(const cliDbc& dbc, cliStmtOptions& options, SQLINTEGER attribute,
                             int64_t value, KindChange change = KindChange::Applied);
Msg CLI_optAdjustCursorAttrs(cliStmt& stmt, SQLINTEGER attribute, int64_t value,
                             KindChange change = KindChange::Applied);
void CLI_optCommitCursorKind(cliStmt& stmt);
int32_t CLI_optGetCursorAttr(const cliStmt& stmt, SQLINTEGER attribute);
// What a statement given these options would report before its cursor opens.
int32_t CLI_optGetCursorAttr(const cliDbc& dbc, const cliStmtOptions& options,
                             SQLINTEGER attribute);

// Makes the next execution of a prepared statement prepare it again.
void prepareAgain(cliStmt& stmt);

}  // namespace zn8
