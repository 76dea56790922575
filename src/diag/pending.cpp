// Diagnostic fields that are not built yet.
#include "diag/internal.h"
#include "trace/trace.h"

namespace zn8 {

SQLRETURN CLI_diagPendingState(const DiagTarget& target, const FieldRequest&) {
  return fail(target.area, Msg::NotCapable);
}

// A report that can't be written is skipped without a message; the trace says why.
SQLRETURN writeConversionReport(cliDbc&, std::string_view) {
  traceNote("Keyword accepted without effect", "DumpConvTable");
  return SQL_SUCCESS;
}

}  // namespace zn8
