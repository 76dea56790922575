// Not built yet: static capture and client optimization.
#include "api/handles.h"
#include "capture/capture.h"
#include "diag/diag.h"

namespace zn8 {

// Client optimization keeps no use lists of statements, so a statement has nothing to give back.
void CLI_coReleaseStmtEntry(cliStmt&) noexcept {}

}  // namespace zn8
