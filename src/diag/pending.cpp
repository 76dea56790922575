// Diagnostic fields that are not built yet.
#include "diag/internal.h"

namespace zn8 {

SQLRETURN CLI_diagDriverState(const DiagTarget& target, const FieldRequest&) {
  return fail(target.area, Msg::NotCapable);
}

SQLRETURN CLI_diagLoadResult(const cliStmt&, const FieldRequest&) { return SQL_SUCCESS; }

SQLRETURN askResultSetSize(cliStmt& stmt, int64_t&) { return fail(stmt.diag, Msg::NotCapable); }

SQLRETURN writeConversionReport(cliDbc& dbc, std::string_view) {
  return fail(dbc.diag, Msg::NotCapable);
}

}  // namespace zn8
