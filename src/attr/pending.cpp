// Attributes whose work is not built yet.
#include "api/handles.h"
#include "attr/connection_rows.h"
#include "attr/statement.h"
#include "diag/diag.h"

namespace zn8::connattr {

// The load utility's own LOB file functions are not here to be installed: the connection keeps
// writing LOB files through the driver's, and only null, which asks for those, is taken.
SQLRETURN setLobFileFetch(Set set) {
  if (set.apply != 0) return fail(set.diag, Msg::NotCapable);
  set.options.pLobFileFetch = nullptr;
  return SQL_SUCCESS;
}

}  // namespace zn8::connattr

namespace zn8 {

// Keeping one statement out of the connection's capture for client optimization is not built:
// while the connection captures, a request to keep one out is refused, and it is captured as
// any other. Where nothing is captured there is nothing to keep out.
SQLRETURN CLI_optDisableCapture(cliStmt& stmt, int64_t value, cliDiagArea& diag) {
  if (value != 0 && stmt.pDbcInfo->options.sCaptureMode) return fail(diag, Msg::NotCapable);
  return SQL_SUCCESS;
}

}  // namespace zn8
