// From an internal return code to an SQLCODE, and from an SQLCODE to its SQLSTATE. A new code is
// one row in sqlcode.cpp; a new SQLCODE is one row, with its sentence, in nls/sql_messages.cpp.
#pragma once

#include <initializer_list>

#include "platform/sqlca.h"
#include "platform/zrc.h"

namespace zn8 {

using Tokens = std::initializer_list<std::string_view>;

namespace Sqlcode {
inline constexpr int32_t noData = 100;
inline constexpr int32_t emptyStatement = -198;
inline constexpr int32_t rerouted = -30108;  // the connection moved to another server
// These two carry another server's code in their first token.
inline constexpr int32_t forwardedWarning = 965;
inline constexpr int32_t forwardedError = -969;
}  // namespace Sqlcode

// Makes `ca` report an SQLCODE, with its SQLSTATE.
void sqlzSqlcodeToSqlca(sqlca& ca, std::string_view module, int32_t sqlcode, Tokens tokens = {});

// The same for an internal code, which also goes into the first SQLERRD. Given no tokens, it keeps
// those that an SQLCA of SQLCODE 0 already holds.
void sqlzRcToSqlca(sqlca& ca, std::string_view module, Zrc code, Tokens tokens = {});

// Gives an SQLCA that lacks one the SQLSTATE of its SQLCODE.
void sqlofica(sqlca& ca);

}  // namespace zn8
