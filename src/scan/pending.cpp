// Scanning that is not built yet.
#include "diag/diag.h"
#include "scan/scan.h"

namespace zn8 {

SQLRETURN CLI_scnScanStatement(cliDbc&, cliStmt*, std::string_view, bool, ScanResult&,
                               cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}

}  // namespace zn8
