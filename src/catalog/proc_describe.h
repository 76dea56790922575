// Describing a CALL's parameters by the catalog's own query of the procedure's columns.
#pragma once

#include <zn8cli.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/drda/data_descriptor.h"
#include "platform/nls/nls.h"
#include "platform/os/memory.h"

namespace zn8 {

struct cliDiagArea;
struct cliStmt;

// One row of SQLProcedureColumns, as far as a description needs it.
struct ProcColumnRow {
  String schema;  // PROCEDURE_SCHEM
  int32_t ordinal = 0;
  SQLSMALLINT columnType = 0;  // SQL_PARAM_INPUT and the others
  SQLSMALLINT dataType = 0;
  std::optional<int32_t> columnSize;
  int32_t bufferLength = 0;
  SQLSMALLINT decimalDigits = 0;
  SQLSMALLINT nullable = SQL_NULLABLE;
};

struct ProcDescribeRules {
  size_t parameters = 0;  // a procedure with another number of them is another procedure
  // For a name without its schema: the rows come by schema, and the schema that comes first in
  // the path wins.
  std::optional<std::string_view> path;
  bool binaryStrings = false;  // the server has BINARY and VARBINARY of their own
  uint16_t serverCodePage = 0;
  CodePageSet codePages;
};

// Where `schema` stands in a function path of comma-separated names; nullopt when it is not one of
// its entries.
std::optional<size_t> CLI_stpPathRank(std::string_view path, std::string_view schema);

// The parameter description that the rows make: from the only procedure, or the best-placed
// schema's, that has exactly the parameters wanted. nullopt when none has.
std::optional<dataDescriptor> CLI_stpDescribeFromRows(std::span<const ProcColumnRow> rows,
                                                      const ProcDescribeRules& rules);

// Describes the parameters of a CALL that runs by name from the server's catalog, into
// `pDescribedInputDD`, and files the outcome in the procedure cache. SQL_SUCCESS also when the
// procedure could not be described.
SQLRETURN CLI_stpDescribeCallParams(cliStmt& stmt, cliDiagArea& diag);

// Reads the connection's current function path into `pszCurrentPath`, with `stmt`.
SQLRETURN CLI_stpQueryServerValue(cliStmt& stmt, cliDiagArea& diag);

}  // namespace zn8
