// The ping of SQL_ATTR_PING_DB: round trips that do nothing at the server, timed.
#include <chrono>

#include "request/internal.h"

namespace zn8 {
namespace {

constexpr std::string_view pingModule = "SQLCLIPG";

}  // namespace

SQLRETURN CLI_sqlPingServer(cliDbc& dbc, int32_t& elapsed, cliDiagArea& diag) {
  if (!dbc.pConHandle) return fail(diag, Msg::ConnectionClosed);
  // Requests held for a chain would go with the ping and lose their replies.
  if (dbc.replyQueue.isWaiting() || dbc.pConHandle->request.has(RequestFlag::Chain))
    return fail(diag, Msg::FunctionSequenceError);

  using Clock = std::chrono::steady_clock;
  const int32_t times = dbc.options.iPingNTimes;
  if (times == 0) {
    elapsed = 0;
    return SQL_SUCCESS;
  }
  Request request(dbc, diag);
  Clock::duration total{};
  Zrc rc = Zrc::Ok;
  for (int32_t i = 0; i < times && !failed(rc); ++i) {
    const Clock::time_point start = Clock::now();
    rc = drdaPing(request.uci());
    total += Clock::now() - start;
  }
  const SQLRETURN result = request.finish(rc, pingModule, StmtType::Undefined);
  if (SQL_SUCCEEDED(result)) {
    const auto each = std::chrono::ceil<std::chrono::microseconds>(total / times).count();
    elapsed = static_cast<int32_t>(std::min<int64_t>(each, INT32_MAX));
  }
  return result;
}

}  // namespace zn8
