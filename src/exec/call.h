// What follows a CALL, and the walk through its result sets.
#pragma once

#include <zn8cli.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/drda/data_descriptor.h"

#include "platform/function_ref.h"
#include "platform/nls/nls.h"
#include "platform/os/memory.h"

namespace zn8 {

struct cliDiagArea;
struct cliSectionId;
struct cliStmt;

// Scans the CALL's text once more as an escape clause, which records its literal arguments; the
// CALL then runs by name.
SQLRETURN CLI_stpRescanCallAsEscape(cliStmt& stmt, cliDiagArea& diag);

// Runs a CALL by name (CLI_sqlExecuteCall), its text scanned again first when the scan has yet to
// record its literal arguments.
SQLRETURN CLI_stpCallByName(cliStmt& stmt, cliDiagArea& diag);

// After a CALL failed: runs it once more where its error says that another way may work. SQL_ERROR
// with the first execution's records when there was no retry, or the retry failed as the first.
SQLRETURN CLI_stpRetryCall(cliStmt& stmt, cliDiagArea& diag);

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

// Stores the return value, makes the first result set the statement's cursor, and commits under
// autocommit when none is open.
SQLRETURN CLI_stpCallComplete(cliStmt& stmt, cliDiagArea& diag);

// The completion after a CALL request that did not fail; `rc` is the request's result.
SQLRETURN CLI_stpAfterCall(cliStmt& stmt, cliDiagArea& diag, SQLRETURN rc);

// A JAR-management procedure: its arguments are checked, and `runProcedure` runs only when they
// pass. Every failure is SQL_ERROR.
SQLRETURN CLI_stpExecuteCall(cliStmt& stmt, cliDiagArea& diag,
                             FunctionRef<SQLRETURN()> runProcedure);

// Makes the next result set of the statement's CALL its cursor; SQL_NO_DATA when none is left.
SQLRETURN CLI_stpTakeNextResultSet(cliStmt& stmt, cliDiagArea& diag);

// Makes the next result set of the CALL of section `call` the cursor of `stmt`.
SQLRETURN CLI_stpTakeResultSet(const cliSectionId& call, cliStmt& stmt, cliDiagArea& diag);

// The result sets of the statement's CALL that no statement has taken.
int64_t CLI_stpCountResultSets(cliStmt& stmt);

}  // namespace zn8
