// Diagnostic fields that are not built yet.
#include "diag/internal.h"

namespace zn8 {

SQLRETURN CLI_diagDriverState(const DiagTarget& target, const FieldRequest&) {
  return fail(target.area, Msg::NotCapable);
}

SQLRETURN CLI_diagLoadResult(const cliStmt&, const FieldRequest&) { return SQL_SUCCESS; }

SQLRETURN writeConversionReport(cliDbc& dbc, std::string_view) {
  return fail(dbc.diag, Msg::NotCapable);
}

}  // namespace zn8
