// The listener thread of a connection. It is started by the connection's first asynchronous call
// and serves its calls one at a time until the connection goes. The call's result and its state
// are written and read only under the hand-over's latch, and the block stays until the thread has
// been joined.
#include "exec/async.h"

#include <algorithm>

#include "diag/diag.h"
#include "exec/exec.h"
#include "platform/log/log.h"

namespace zn8 {
namespace {

using namespace std::chrono_literals;
constexpr auto longestPoll = 1s;

bool isCancelRecord(const cliDiagRecord& record) {
  if (record.iMsgNo == Msg::OperationCancelled) return true;
  if (!record.condition) return false;
  const SqlState& state = record.condition->szSqlState;
  const std::string_view text(state.data(), state.size());
  return text == "HY008" || text == "S1008";
}

// Whether the worker may start: it never does once a cancel has come first.
bool claimStart(cliAsyncCall& call) {
  const std::lock_guard lock(call.latch);
  call.started = !call.cancelled;
  return call.started;
}

SQLRETURN runPosted(cliAsyncCall& call, cliStmt& stmt, const KeptWorker& worker,
                    cliDiagArea& diag) {
  SQLRETURN rc = SQL_ERROR;
  try {
    const RunningCall running(stmt);
    if (!claimStart(call)) return fail(diag, Msg::OperationCancelled);
    rc = worker(stmt);
  } catch (const std::bad_alloc&) {
    CLI_errPostMsg(Msg::OutOfMemory, diag);
  } catch (const std::exception& error) {
    pdLog(LogLevel::Severe, "async listener", error.what());
    CLI_errPostMsg(Msg::UnexpectedFailure, diag);
  }
  // A cancel that made the call fail says so, once.
  const bool cancelled = rc == SQL_ERROR && stmt.fCancelPending;
  if (cancelled && std::ranges::none_of(diag.records, isCancelRecord))
    CLI_errPostMsg(Msg::OperationCancelled, diag);
  return rc;
}

void CLI_asyncListener(cliAsyncCall& call) {
  std::unique_lock lock(call.latch);
  for (;;) {
    call.posted.wait(lock, [&] { return call.waiting || call.stopping; });
    if (call.stopping) return;
    call.waiting = false;
    const KeptWorker worker = std::move(call.worker);
    cliStmt& stmt = *call.stmt;
    cliDiagArea& diag = *call.diag;
    lock.unlock();
    const SQLRETURN rc = runPosted(call, stmt, worker, diag);
    lock.lock();
    call.result = rc;
    call.started = call.cancelled = false;
    call.finished = true;
    call.done.notify_all();
  }
}

// Makes the hand-over and its thread; false, with the block left without them, on failure.
bool CLI_asyncStartListener(cliDbc& dbc) {
  auto call = make<cliAsyncCall>();
  try {
    call->thread = std::thread(CLI_asyncListener, std::ref(*call));
  } catch (const std::system_error&) {
    return false;
  }
  dbc.pAsyncCall = std::move(call);
  dbc.asyncFlags = AsyncState::Idle;
  return true;
}

}  // namespace

SQLRETURN CLI_asyncPostRequest(cliStmt& stmt, const ApiFunction& api, KeptWorker worker,
                               cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (!dbc.pAsyncCall && !CLI_asyncStartListener(dbc)) return fail(diag, Msg::UnexpectedFailure);
  cliAsyncCall& call = *dbc.pAsyncCall;
  {
    const std::lock_guard lock(call.latch);
    if (call.stopping) return fail(diag, Msg::FunctionSequenceError);
    call.worker = std::move(worker);
    call.stmt = &stmt;
    call.diag = &diag;
    call.finished = false;
    call.waiting = true;
  }
  dbc.asyncFlags = AsyncState::Posted;
  dbc.pAsyncStmt = &stmt;
  dbc.pAsyncFunction = &api;
  call.posted.notify_one();
  return SQL_STILL_EXECUTING;
}

SQLRETURN CLI_asyncPoll(cliStmt& stmt) {
  cliDbc& dbc = *stmt.pDbcInfo;
  cliAsyncCall& call = *dbc.pAsyncCall;
  SQLRETURN rc;
  {
    std::unique_lock lock(call.latch);
    if (!call.done.wait_for(lock, longestPoll, [&] { return call.finished; }))
      return SQL_STILL_EXECUTING;
    call.finished = false;
    rc = call.result;
    for (Msg& owed : call.owedMeanwhile.owedMessages) {
      if (owed != Msg::None) CLI_errOweMsg(*call.diag, std::exchange(owed, Msg::None));
    }
  }
  dbc.asyncFlags = AsyncState::Idle;
  dbc.pAsyncStmt = nullptr;
  dbc.pAsyncFunction = nullptr;
  return rc;
}

AsyncProgress CLI_asyncCancelUnstarted(cliDbc& dbc) {
  cliAsyncCall& call = *dbc.pAsyncCall;
  const std::lock_guard lock(call.latch);
  if (call.finished) return AsyncProgress::Ended;
  if (call.started) return AsyncProgress::Running;
  call.cancelled = true;
  return AsyncProgress::NotStarted;
}

void CLI_asyncOweMsg(cliDbc& dbc, Msg message) noexcept {
  cliAsyncCall& call = *dbc.pAsyncCall;
  const std::lock_guard lock(call.latch);
  CLI_errOweMsg(call.owedMeanwhile, message);
}

bool CLI_asyncHasOwedMsgs(cliDbc& dbc) noexcept {
  cliAsyncCall& call = *dbc.pAsyncCall;
  const std::lock_guard lock(call.latch);
  return CLI_errHasOwedMsgs(call.owedMeanwhile);
}

// The listener ends once the call that it runs has; only then do the block and the connection go.
void CLI_asyncStopListener(cliDbc& dbc) noexcept {
  if (!dbc.pAsyncCall) return;
  cliAsyncCall& call = *dbc.pAsyncCall;
  {
    const std::lock_guard lock(call.latch);
    call.stopping = true;
  }
  call.posted.notify_one();
  try {
    call.thread.join();
  } catch (const std::system_error&) {
    // The thread may still use the block: it is left to it rather than freed.
    static_cast<void>(dbc.pAsyncCall.release());
    return;
  }
  dbc.pAsyncCall.reset();
  dbc.asyncFlags = {};
}

bool CLI_asyncAvailable() noexcept { return true; }

}  // namespace zn8
