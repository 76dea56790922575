// The frame's steps: state checks, waiting on asynchronous calls, and what an exception becomes.
#include "api/frame.h"

#include <exception>

#include "api/handle_table.h"
#include "descr/descr.h"
#include "exec/cancel.h"
#include "exec/exec.h"
#include "monitor/monitor.h"
#include "platform/log/log.h"

namespace zn8 {
namespace {

// The product-trace probe and the CLI trace around one call.
class CallTrace {
 public:
  CallTrace(const ApiFunction& api, TraceArguments arguments)
      : api_(api), arguments_(arguments), probe_(api.name) {}

  void enter() const {
    if (isTracing()) traceCallEntry(api_, arguments_);
  }
  void refuse() const {
    if (isTracing()) traceCallRefused(api_);
  }
  SQLRETURN leave(SQLRETURN rc) {
    if (isTracing()) traceCallExit(api_, arguments_, rc);
    return rc;
  }

 private:
  const ApiFunction& api_;
  TraceArguments arguments_;
  Probe probe_;
};

// Logs the exception being handled, and says what the application is told of it.
Msg describeException(const ApiFunction& api) noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return Msg::OutOfMemory;
  } catch (const std::length_error&) {
    return Msg::OutOfMemory;
  } catch (const std::exception& error) {
    pdLog(LogLevel::Severe, api.name, error.what());
  } catch (...) {
    pdLog(LogLevel::Severe, api.name, "unknown exception");
  }
  return Msg::UnexpectedFailure;
}

bool isPoll(const cliStmt* stmt, const ApiFunction& api) {
  return stmt && stmt->pDbcInfo->pAsyncStmt == stmt && stmt->pDbcInfo->pAsyncFunction == &api;
}

// While an asynchronous call runs, its connection takes no call but the one that polls it.
bool mustWait(const cliEnv&, const ApiFunction&) { return false; }
bool mustWait(const cliDbc& dbc, const ApiFunction&) { return dbc.isAsyncCallRunning(); }
bool mustWait(const cliStmt& stmt, const ApiFunction& api) {
  return stmt.pDbcInfo->isAsyncCallRunning() && !isPoll(&stmt, api);
}
bool mustWait(const cliDescriptor& desc, const ApiFunction& api) {
  return desc.pDbc->isAsyncCallRunning() && !isPoll(desc.pStmt, api);
}

template <class Block>
SQLRETURN checkState(const Call<Block>& call, Block& block) {
  if (!call.traits.has(Trait::ReadsDiagnostics)) {
    block.diag.iApiFunction = call.api.number;
    if (!call.traits.has(Trait::KeepsDiagnostics)) CLI_errClearDiags(block.diag);
  }
  for (const auto& check : call.checks) {
    if (!check.holds(block)) return fail(block.diag, check.otherwise);
  }
  return SQL_SUCCESS;
}

template <class Block>
SQLRETURN work(const Call<Block>& call, Block& block, Worker<Block> worker) {
  if (const SQLRETURN rc = checkState(call, block); failed(rc)) return rc;
  return worker(block);
}

// A call that may talk to the server can be cancelled from another thread while it runs.
SQLRETURN attempt(const Call<cliStmt>& call, cliStmt& stmt, Worker<cliStmt> worker) {
  if (!call.traits.has(Trait::Asynchronous)) return worker(stmt);
  const RunningCall running(stmt);
  return worker(stmt);
}

// Only an IRD may have to ask the server.
SQLRETURN attempt(const Call<cliDescriptor>& call, cliDescriptor& desc,
                  Worker<cliDescriptor> worker) {
  if (!call.traits.has(Trait::Asynchronous) || desc.sDescrType != DescKind::IRD || !desc.pStmt ||
      !desc.pStmt->stmtOptions.fAsyncEnable) {
    return worker(desc);
  }
  return CLI_asyncPostRequest(
      *desc.pStmt, call.api, [&](cliStmt&) { return worker(desc); }, desc.diag);
}

template <class Block>
SQLRETURN attemptAcrossReroutes(const Call<Block>& call, Block& block, Worker<Block> worker) {
  cliDbc& dbc = *block.diag.pDbc;
  dbc.fSeamlessFailoverOccurred = false;
  int16_t attempts = 0;
  SQLRETURN rc;
  do {
    rc = attempt(call, block, worker);
  } while (CLI_execSeamlessFailoverCheck(dbc, block.diag, attempts));

  const bool reportReplay =
      dbc.fSeamlessFailoverOccurred && dbc.options.fReportSeamlessFailoverWarning;
  if (!reportReplay || failed(rc) || rc == SQL_STILL_EXECUTING) return rc;
  return warn(block.diag, Msg::SeamlessFailover);
}

SQLRETURN work(const Call<cliDescriptor>& call, cliDescriptor& desc, Worker<cliDescriptor> worker) {
  if (desc.pDbc->isAsyncCallRunning()) return attempt(call, desc, worker);
  if (const SQLRETURN rc = checkState(call, desc); failed(rc)) return rc;
  return call.traits.has(Trait::Reroutes) ? attemptAcrossReroutes(call, desc, worker)
                                          : worker(desc);
}

SQLRETURN work(const Call<cliStmt>& call, cliStmt& stmt, Worker<cliStmt> worker) {
  if (stmt.pDbcInfo->isAsyncCallRunning() && isPoll(&stmt, call.api)) {
    return CLI_asyncPostRequest(stmt, call.api, worker, stmt.diag);
  }
  const bool monitored = call.traits.has(Trait::Monitored) && CLI_cscIsActive(*stmt.pDbcInfo);
  if (monitored) CLI_cscStmtStart(stmt, call.api.number);
  SQLRETURN rc = checkState(call, stmt);
  if (!failed(rc)) {
    rc = call.traits.has(Trait::Reroutes) ? attemptAcrossReroutes(call, stmt, worker)
                                          : attempt(call, stmt, worker);
  }
  if (monitored) CLI_cscStmtComplete(stmt, rc != SQL_NEED_DATA && !stmt.isCursorOpen());
  return rc;
}

// The byte order in which the trace reads the call's UTF-16 strings.
CodePage wideCodePageOf(const cliEnv& env) { return AppCodePages(env).wide; }
CodePage wideCodePageOf(const cliDbc& dbc) { return dbc.cpUnicode; }
CodePage wideCodePageOf(const cliStmt& stmt) { return stmt.pDbcInfo->cpUnicode; }
CodePage wideCodePageOf(const cliDescriptor& desc) { return desc.pDbc->cpUnicode; }

template <class Block>
void finish(const Call<Block>&, Block& block, SQLRETURN rc) {
  block.diag.sReturnCode = rc;
}

void finish(const Call<cliStmt>& call, cliStmt& stmt, SQLRETURN rc) {
  stmt.diag.sReturnCode = rc;
  stmt.diag.lRowCount = call.traits.has(Trait::ReportsRowCount) ? stmt.iRowCount : 0;
  // A cancel that reached the call is completed now, unless the query time-out sent it.
  if (stmt.fCancelPending && !stmt.pDbcInfo->isAsyncCallRunning()) {
    if (!stmt.fTimedOut && rc != SQL_STILL_EXECUTING) CLI_miscCancelStmt(stmt, nullptr);
    stmt.fCancelPending = false;
    stmt.fTimedOut = false;
  }
}

// The frame proper, under the handle's latch. `resolve` is asked again after the worker, which may
// have freed the block.
template <class Block>
SQLRETURN runFrame(const Call<Block>& call, CallTrace& trace, Worker<Block> worker, auto resolve) {
  Block* block = resolve();
  if (block == nullptr) return trace.leave(SQL_INVALID_HANDLE);
  const TraceWideCodePage byteOrder(wideCodePageOf(*block));

  SQLRETURN rc = SQL_ERROR;
  std::optional<Msg> failure;
  if (!call.traits.has(Trait::DuringAsync) && mustWait(*block, call.api)) {
    trace.refuse();
    failure = Msg::FunctionSequenceError;
  } else {
    trace.enter();
    try {
      rc = work(call, *block, worker);
    } catch (...) {
      failure = describeException(call.api);
    }
    block = resolve();
  }
  if (block != nullptr && !call.traits.has(Trait::ReadsDiagnostics)) {
    if (failure) fail(block->diag, *failure);
    finish(call, *block, rc);
  }
  return trace.leave(rc);
}

}  // namespace

SQLRETURN onEnvironment(const Call<cliEnv>& call, SQLHENV hEnv, TraceArguments arguments,
                        Worker<cliEnv> worker) noexcept {
  CallTrace trace(call.api, arguments);
  const HeldLatch latch = CLI_dstRequestGlobalLatch();
  return runFrame(call, trace, worker, [&] { return findEnvironment(hEnv); });
}

SQLRETURN onConnection(const Call<cliDbc>& call, SQLHDBC hDbc, TraceArguments arguments,
                       Worker<cliDbc> worker) noexcept {
  CallTrace trace(call.api, arguments);
  const HandleValue number = connectionNumber(SQL_HANDLE_DBC, hDbc);
  const bool global = call.traits.has(Trait::HoldsGlobalLatch);
  const HeldLatch globalLatch = global ? CLI_dstRequestGlobalLatch() : HeldLatch();
  const HeldLatch latch = CLI_dstRequestHLatch(number, global);
  const SQLRETURN rc = runFrame(call, trace, worker, [&] { return findConnection(number); });
  if (call.traits.has(Trait::Connects) && SQL_SUCCEEDED(rc)) {
    CLI_utlTraceConnKeywords(*findConnection(number));
  }
  return rc;
}

SQLRETURN onStatement(const Call<cliStmt>& call, SQLHSTMT hStmt, TraceArguments arguments,
                      Worker<cliStmt> worker) noexcept {
  CallTrace trace(call.api, arguments);
  const HandleValue number = connectionNumber(SQL_HANDLE_STMT, hStmt);
  const HeldLatch latch = CLI_dstRequestHLatch(number, false);
  cliDbc* dbc = findConnection(number);
  if (dbc == nullptr) return trace.leave(SQL_INVALID_HANDLE);

  return runFrame(call, trace, worker, [&] { return CLI_dstLookupStmt(*dbc, valueOf(hStmt)); });
}

SQLRETURN onDescriptor(const Call<cliDescriptor>& call, SQLHDESC hDesc, TraceArguments arguments,
                       Worker<cliDescriptor> worker) noexcept {
  CallTrace trace(call.api, arguments);
  const HandleValue number = connectionNumber(SQL_HANDLE_DESC, hDesc);
  const HeldLatch latch = CLI_dstRequestHLatch(number, false);
  cliDbc* dbc = findConnection(number);
  if (dbc == nullptr) return trace.leave(SQL_INVALID_HANDLE);
  return runFrame(call, trace, worker, [&] { return CLI_descrGetDescriptor(*dbc, hDesc); });
}

SQLRETURN onProcess(const ApiFunction& api, TraceArguments arguments,
                    FunctionRef<SQLRETURN()> worker) noexcept {
  CallTrace trace(api, arguments);
  const HeldLatch latch = CLI_dstRequestGlobalLatch();
  trace.enter();
  try {
    return trace.leave(worker());
  } catch (...) {
    describeException(api);
    return trace.leave(SQL_ERROR);
  }
}

namespace Check {

const StateCheck<cliDbc> connected{[](const cliDbc& dbc) { return dbc.isConnected(); },
                                   Msg::ConnectionClosed};

const StateCheck<cliStmt> sessionAlive{
    [](const cliStmt& stmt) { return stmt.pDbcInfo->connState != ConnState::Lost; },
    Msg::CommunicationLinkFailure};

const StateCheck<cliStmt> noOpenChain{
    [](const cliStmt& stmt) { return stmt.pDbcInfo->pChainStmt == nullptr; },
    Msg::FunctionSequenceError};

const StateCheck<cliStmt> noLoadRunning{
    [](const cliStmt& stmt) { return stmt.pDbcInfo->options.stmtDefaults.iUseLoadApi == 0; },
    Msg::FunctionSequenceError};

const StateCheck<cliStmt> noDataNeeded{
    [](const cliStmt& stmt) {
      const cliDbc& dbc = *stmt.pDbcInfo;
      return !(dbc.can(Capability::StreamPutData) ? dbc.fNeedData : stmt.fNeedData);
    },
    Msg::FunctionSequenceError};

}  // namespace Check
}  // namespace zn8
