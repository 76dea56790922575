// Not built yet: the service threads.
#include "diag/diag.h"
#include "platform/log/log.h"
#include "trace/trace.h"

namespace zn8 {

SQLRETURN CLI_utlStartQueryTimeoutThread(cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }

SQLRETURN CLI_utlStartTraceRefreshThread(int32_t, cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}

void CLI_utlStopServiceThreads() {}

}  // namespace zn8
