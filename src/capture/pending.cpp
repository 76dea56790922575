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

// No capture file is read, so no statement is found in one.
bool CLI_capHasStaticData(const cliDbc&) { return false; }
void CLI_capResolveStaticStmt(cliStmt&) {}

// The static capture is never started, so nothing is recorded.
void CLI_capCaptureStatement(cliStmt&, CaptureStage) {}

// Client optimization keeps no use lists of statements, so a statement has nothing to give back.
void CLI_coReleaseStmtEntry(cliStmt&) noexcept {}

}  // namespace zn8
