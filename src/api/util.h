// Helpers that many functions share: argument checks, and what a connection makes of statement
// text. The text helpers that know no handle are in blocks/strings.h.
#pragma once

#include <zn8cli.h>

#include <string_view>

#include "blocks/scan.h"
#include "blocks/strings.h"
#include "blocks/text.h"
#include "platform/sqlca.h"
#include "platform/text.h"

namespace zn8 {

struct cliDiagArea;

// ---- Strings ----

// Replaces SQLCODE +965 or -969 by the code in its first token, for the codes that the driver
// knows.
void CLI_utlRemapSqlcode(sqlca& ca);

// ---- Argument checks; a refusal is posted ----

SQLRETURN CLI_utlCheckNullArg(const void* argument, cliDiagArea& diag);  // HY009
SQLRETURN CLI_utlCheckStrLenArg(AppText text, cliDiagArea& diag);        // HY090
SQLRETURN CLI_utlCheckStrLenArg(const OutText& buffer, cliDiagArea& diag);

enum class EnumArg { ColumnAttribute, FreeStmtOption, CompletionType, Direction, DriverCompletion };
SQLRETURN CLI_utlCheckEnumArg(int32_t value, EnumArg kind, cliDiagArea& diag);

// ---- Statement text ----

bool CLI_utlNamedParmsOff(const cliDbc& dbc, StmtType type);

}  // namespace zn8
