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

// No capture file is read, so no statement is found in one.
bool CLI_capHasStaticData(const cliDbc&) { return false; }
void CLI_capResolveStaticStmt(cliStmt&) {}

SQLRETURN CLI_coChooseExecution(cliStmt&, bool& found, cliDiagArea& diag) {
  found = false;
  return fail(diag, Msg::NotCapable);
}

// Neither capture is ever started, so nothing is recorded.
void CLI_coCaptureStatement(cliStmt&, CaptureStage) {}
void CLI_capCaptureStatement(cliStmt&, CaptureStage) {}

void CLI_coLog(const cliDbc&, int, std::string_view, std::string_view) {}

void CLI_coReleaseStmtEntry(cliStmt&) noexcept {}
void CLI_coTerminate() {}

}  // namespace zn8
