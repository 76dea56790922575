// What the driver tells of itself and of its server.
#pragma once

#include <zn8cli.h>

#include <optional>
#include <string_view>

#include "platform/os/memory.h"

namespace zn8 {

struct cliDbc;
struct cliDiagArea;
struct cliStmt;

// The KEYWORD=value entries that SQL_CONFIG_KEYWORDS reports; no password is among them.
Vector<String> configKeywordEntries(const cliDbc& dbc);

// The arguments of SQLProcedureColumns; an absent pattern matches everything.
struct ProcedureColumnsQuery {
  std::optional<std::string_view> catalog;
  std::optional<std::string_view> schema;
  std::optional<std::string_view> procedure;
  std::optional<std::string_view> column;
  int32_t appType = 1;  // ODBC's columns and types
  std::optional<std::string_view> module;
};

// Opens the result of SQLProcedureColumns on `stmt`: one row for each parameter, ordered by
// schema and procedure, with ORDINAL_POSITION in column 18.
SQLRETURN CLI_sys3QueryExtProcedureColumns(cliStmt& stmt, const ProcedureColumnsQuery& query,
                                           cliDiagArea& diag);

}  // namespace zn8
