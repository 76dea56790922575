// Not built yet: static capture and client optimization.
#include "api/handles.h"
#include "capture/capture.h"
#include "diag/diag.h"

namespace zn8 {

SQLRETURN CLI_capReadCaptureFile(cliDbc& dbc, const StaticFiles&) {
  return fail(dbc.diag, Msg::NotCapable);
}

SQLRETURN CLI_capReadMatchFile(cliDbc& dbc, const StaticFiles&) {
  return fail(dbc.diag, Msg::NotCapable);
}

// Nothing is ever captured.
SQLRETURN CLI_capWriteCaptureFile(cliDbc&) { return SQL_SUCCESS; }

SQLRETURN CLI_coInitConnection(cliDbc& dbc) { return fail(dbc.diag, Msg::NotCapable); }

void CLI_coReleaseStmtEntry(cliStmt&) noexcept {}
void CLI_coTerminate() {}

}  // namespace zn8
