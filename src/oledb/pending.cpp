// The consumer's bindings as parameters are not built yet: a command with bindings is refused,
// and one without runs with the parameters bound to the statement.
#include "diag/diag.h"
#include "oledb/oledb.h"

namespace zn8 {

SQLRETURN CLI_oledbBindParameters(cliStmt&, cliDbc&, cliDiagArea& diag, uint64_t, uint64_t,
                                  DBBINDING**, cliOledbParamInfo*, void*, void*,
                                  zn8OleDbCreateObject, zn8OleDbAllocBuffer) {
  return fail(diag, Msg::NotCapable);
}

}  // namespace zn8
