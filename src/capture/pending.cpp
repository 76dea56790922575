// Not built yet: static capture and client optimization.
#include "api/handles.h"
#include "capture/capture.h"
#include "diag/diag.h"

namespace zn8 {

// Matched statements are not run from the package yet: they run dynamically.
void CLI_capResolveStaticStmt(cliStmt&) {}

// The static capture records no statements yet: StaticMode=CAPTURE keeps what its file held.
void CLI_capCaptureStatement(cliStmt&, CaptureStage) {}

// Client optimization keeps no use lists of statements, so a statement has nothing to give back.
void CLI_coReleaseStmtEntry(cliStmt&) noexcept {}

}  // namespace zn8
