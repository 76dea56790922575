// Not built yet: the service threads.
#include "diag/diag.h"
#include "trace/trace.h"

namespace zn8 {

SQLRETURN CLI_utlStartQueryTimeoutThread(cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }

SQLRETURN CLI_utlStartTraceRefreshThread(int32_t, cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}

void traceNote(const char*, int64_t) noexcept {}
SQLRETURN CLI_utlTraceReadSettings() { return SQL_SUCCESS; }
void CLI_utlTraceTerm() {}

}  // namespace zn8
