// The query time-out watchdog: one thread in the process, started by the first time-out that is
// set. At each wake it looks at every connection whose statement call runs, counts the wake for the
// call, and interrupts the call once it has run for the statement's time-out. It wakes at the
// interval, or sooner when a call comes due sooner, so a call runs no longer than its time-out and
// the time of one scan. The call is named by its sequence number, so a call that ended meanwhile is
// never the one interrupted in its place.
#include "api/handle_table.h"
#include "diag/diag.h"
#include "exec/cancel.h"
#include "platform/os/service_thread.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

ServiceThread& watchdog() {
  static LastingServiceThread thread;
  return *thread;
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// An interval of 0 would make the thread spin; it is read as the default.
milliseconds longestWait() {
  return std::chrono::seconds(std::max(cliGlobalCB.iQueryTimeoutInterval.load(), 1));
}

// Until the next scan; only the watchdog's thread uses it.
milliseconds nextWait = longestWait();

struct DueCall {
  HandleValue hStmt = 0;
  uint64_t sequence = 0;
};

// The connection's running call, when it has run out of time. Shortens `wait` to when the call
// comes due.
std::optional<DueCall> tick(HandleValue connection, Clock::time_point now, milliseconds& wait) {
  const RunningCallReader reader(connection);
  const cliStmt* stmt = reader.runningStatement();
  if (stmt == nullptr) return std::nullopt;
  const cliRunningCall& call = reader.connection()->running;
  if (call.queryTimeout == 0 || stmt->fTimedOut) return std::nullopt;
  const Clock::time_point due = call.started + std::chrono::seconds(call.queryTimeout);
  if (due > now) {
    wait = std::min(wait, std::chrono::ceil<milliseconds>(due - now));
    return std::nullopt;
  }
  return DueCall{stmt->hStmt, call.sequence};
}

void CLI_utlQueryTimeoutThread() {
  const Clock::time_point now = Clock::now();
  milliseconds wait = longestWait();
  for (HandleValue connection = 1; connection <= CLI_dstConnectionCount(); ++connection) {
    if (const auto due = tick(connection, now, wait)) {
      CLI_miscTimeOutCall(connection, due->hStmt, due->sequence);
    }
  }
  nextWait = wait;
}

}  // namespace

SQLRETURN CLI_utlStartQueryTimeoutThread(cliDiagArea& diag) {
  const bool started = watchdog().start([] { return std::exchange(nextWait, longestWait()); },
                                        CLI_utlQueryTimeoutThread);
  return started ? SQL_SUCCESS : fail(diag, Msg::UnexpectedFailure);
}

void CLI_utlStopQueryTimeoutThread() { watchdog().stop(); }

}  // namespace zn8
