// Not built yet: the service threads.
#include "diag/diag.h"
#include "trace/trace.h"

namespace zn8 {

SQLRETURN CLI_utlStartQueryTimeoutThread(cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }

SQLRETURN CLI_utlStartTraceRefreshThread(int32_t, cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}

}  // namespace zn8
