// Not built yet: static capture and client optimization.
#include "api/handles.h"
#include "capture/capture.h"
#include "diag/diag.h"

namespace zn8 {

SQLRETURN CLI_coInitConnection(cliDbc& dbc) { return fail(dbc.diag, Msg::NotCapable); }

// Matched statements are not run from the package yet: they run dynamically.
void CLI_capResolveStaticStmt(cliStmt&) {}

SQLRETURN CLI_coChooseExecution(cliStmt&, bool& found, cliDiagArea& diag) {
  found = false;
  return fail(diag, Msg::NotCapable);
}

// Neither capture records statements yet: StaticMode=CAPTURE keeps what its file held.
void CLI_coCaptureStatement(cliStmt&, CaptureStage) {}
void CLI_capCaptureStatement(cliStmt&, CaptureStage) {}

void CLI_coLog(const cliDbc&, int, std::string_view, std::string_view) {}

void CLI_coReleaseStmtEntry(cliStmt&) noexcept {}
void CLI_coTerminate() {}

}  // namespace zn8
