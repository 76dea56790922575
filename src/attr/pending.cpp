// Attributes whose work is not built yet.
#include "api/handles.h"
#include "attr/statement.h"
#include "diag/diag.h"

namespace zn8 {

SQLRETURN CLI_optStartStmtWork(cliStmt&, SQLINTEGER, SQLPOINTER, cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}

}  // namespace zn8
