// Not built yet: the catalog functions that read the server's catalog.
#include "catalog/catalog.h"
#include "diag/diag.h"

namespace zn8 {

// The catalog functions come later; until then a procedure's columns cannot be asked for.
SQLRETURN CLI_sys3QueryExtProcedureColumns(cliStmt&, const ProcedureColumnsQuery&,
                                           cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}

}  // namespace zn8
