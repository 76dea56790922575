// What the driver tells of itself and of its server.
#pragma once

#include <zn8cli.h>

#include <optional>
#include <string_view>

#include "blocks/text.h"
#include "platform/os/memory.h"

namespace zn8 {

struct cliDbc;
struct cliDiagArea;
struct cliStmt;

// COLUMN_SIZE of an SQL type as SQLGetTypeInfo gives it on the connection.
int32_t typeInfoColumnSize(const cliDbc& dbc, int16_t sqlType);

// The KEYWORD=value entries that SQL_CONFIG_KEYWORDS reports; no password is among them.
Vector<String> configKeywordEntries(const cliDbc& dbc);

// SQLPrimaryKeys and SQLStatistics for the driver's own use, on `stmt`, whose cursor is closed:
// the names are read as the application's, and the result is shaped for the application type.
SQLRETURN CLI_sys2QueryPrimaryKeys(cliStmt& stmt, const AppText& catalog, const AppText& schema,
                                   const AppText& table, cliDiagArea& diag);
SQLRETURN CLI_sysQueryStatistics(cliStmt& stmt, const AppText& catalog, const AppText& schema,
                                 const AppText& table, SQLUSMALLINT unique, SQLUSMALLINT accuracy,
                                 cliDiagArea& diag);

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
