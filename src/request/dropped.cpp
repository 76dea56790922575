// Repeating a request whose statement another connection's work dropped at the server.
#include <algorithm>

#include "request/statement.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// The first of `sqlcodes` that the area reports; 0 when it reports none.
int32_t reportedOf(const cliDiagArea& area, std::span<const int32_t> sqlcodes) {
  for (const cliDiagRecord& record : area.records) {
    if (std::ranges::count(sqlcodes, nativeErrorOf(record)) > 0) return nativeErrorOf(record);
  }
  return 0;
}

}  // namespace

cliDiagArea scratchArea(const cliDiagArea& like) {
  cliDiagArea area;
  area.pEnv = like.pEnv;
  area.pDbc = like.pDbc;
  return area;
}

SQLRETURN CLI_sqlRepeatIfDropped(cliStmt& stmt, cliDiagArea& diag,
                                 std::span<const int32_t> droppedSqlcodes,
                                 FunctionRef<SQLRETURN(cliDiagArea&)> send) {
  // Only a request that may be repeated gives up its records; any other's go straight into the
  // call's area while it holds none, as they would be merged into it.
  if (!cliGlobalCB.fMultiConnect && diag.records.empty()) return send(diag);
  cliDiagArea first = scratchArea(diag);
  const SQLRETURN rc = send(first);
  const int32_t dropped =
      failed(rc) && cliGlobalCB.fMultiConnect ? reportedOf(first, droppedSqlcodes) : 0;
  if (dropped != 0) {
    traceNote("Re-preparing since original execute got SQLCODE", dropped);
    if (stmt.isCursorOpen()) CLI_sqlCloseQuery(stmt, first);
    cliDiagArea again = scratchArea(diag);
    if (!failed(CLI_sqlPrepare(stmt, again))) {
      const SQLRETURN repeated = send(again);
      CLI_errMergeDiags(diag, again);
      return repeated;
    }
  }
  CLI_errMergeDiags(diag, first);
  return rc;
}

}  // namespace zn8
