// The trace-refresh thread: at each interval it reads Trace from zn8cli.ini as the file stands,
// and switches the CLI trace of the process on or off when the value has changed, so that a trace
// can be started and stopped in a running application. It only reads the file: the trace takes
// its keywords from the file from then on, and the file is never written from here.
#include <atomic>

#include "config/files.h"
#include "config/upcalls.h"
#include "diag/diag.h"
#include "platform/os/os.h"
#include "platform/os/service_thread.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

ServiceThread& refreshThread() {
  static LastingServiceThread thread;
  return *thread;
}

constinit std::atomic<uint32_t> refreshSeconds = 0;

std::chrono::milliseconds interval() {
  return std::chrono::seconds(std::max(refreshSeconds.load(), 1U));
}

void switchOn() {
  if (!CLI_utlTraceIsPidListed(processId(), CLI_iniScanCommonStr("TRACEPIDLIST"))) return;
  const TraceOpened trace = CLI_utlTraceRefreshFromFile(traceConfigurationOfFile());
  configUpcalls.traceOpenConnections(trace.showsTraffic);
}

// Calls stop writing first; the files close one interval later, unless the thread is stopped.
void switchOff() {
  traceCalls(false);
  refreshThread().waitFor(interval());
  CLI_utlTraceTerm();
}

void CLI_utlTraceRefreshThread() {
  const bool active = isTracing();
  const bool wanted = CLI_iniScanCommonLong("TRACE", active ? 1 : 0) != 0;
  if (wanted == active) return;
  if (wanted) {
    switchOn();
  } else {
    switchOff();
  }
}

}  // namespace

SQLRETURN CLI_utlStartTraceRefreshThread(int32_t seconds, cliDiagArea& diag) {
  if (refreshThread().running()) return SQL_SUCCESS;
  refreshSeconds = static_cast<uint32_t>(std::max(seconds, 1));
  return refreshThread().start(interval, CLI_utlTraceRefreshThread)
             ? SQL_SUCCESS
             : fail(diag, Msg::UnexpectedFailure);
}

void CLI_utlStopTraceRefreshThread() { refreshThread().stop(); }

}  // namespace zn8
