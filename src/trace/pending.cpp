// Not built yet: the service threads and the trap handler.
#include "diag/diag.h"
#include "platform/log/log.h"
#include "trace/trace.h"

namespace zn8 {

SQLRETURN CLI_utlStartQueryTimeoutThread(cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }

SQLRETURN CLI_utlStartTraceRefreshThread(int32_t, cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}

void CLI_utlStopServiceThreads() {}

void CLI_elInstall(std::string_view, std::string_view) {
  pdLog(LogLevel::Warning, "startup", "EventLogSignal is ignored: there is no trap handler");
}

void CLI_elUninstall() {}

}  // namespace zn8
