// The frame's steps: state checks, waiting on asynchronous calls, the record of a running call, and
// what an exception becomes.
#include "api/frame.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <type_traits>

#include "api/handle_table.h"
#include "api/upcalls.h"
#include "config/keyword.h"
#include "platform/log/log.h"

namespace zn8 {

ApiUpcalls apiUpcalls;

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

using frame::applicationConnection;
using frame::attempt;
using frame::clearDiagnostics;

bool isPoll(const cliStmt* stmt, const ApiFunction& api) {
  return stmt && stmt->pDbcInfo->pAsyncStmt == stmt && stmt->pDbcInfo->pAsyncFunction == &api;
}

// While an asynchronous call runs, its connection takes no call but the one that polls it.
bool mustWait(const cliEnv&, const ApiFunction&) { return false; }
bool mustWait(const cliDbc& dbc, const ApiFunction&) {
  return dbc.isAsyncCallRunning() || CLI_dstRunsInCallbackOf(dbc.hDbc);
}
bool mustWait(const cliStmt& stmt, const ApiFunction& api) {
  if (CLI_dstRunsInCallbackOf(stmt.pDbcInfo->hDbc)) return true;
  return stmt.pDbcInfo->isAsyncCallRunning() && !isPoll(&stmt, api);
}
// A descriptor call is polled on the descriptor it was posted for.
bool isPoll(const cliDescriptor& desc, const ApiFunction& api) {
  const cliDbc& dbc = *desc.pDbc;
  return dbc.pAsyncDesc == &desc && desc.pStmt && isPoll(desc.pStmt, api);
}
bool mustWait(const cliDescriptor& desc, const ApiFunction& api) {
  if (CLI_dstRunsInCallbackOf(desc.pDbc->hDbc)) return true;
  return desc.pDbc->isAsyncCallRunning() && !isPoll(desc, api);
}

template <class Block>
[[gnu::always_inline]] inline const StateCheck<Block>* failedCheck(const Call<Block>& call,
                                                                   const Block& block) {
  if (call.allChecksHold && call.allChecksHold(block)) return nullptr;
  for (const auto& check : call.checks) {
    if (!check.holds(block)) return &check;
  }
  return nullptr;
}

// A refusal's record is about what the call's arguments name (`refused`), where they name it.
template <class Block>
[[gnu::always_inline]] inline SQLRETURN checkState(const Call<Block>& call, Block& block,
                                                   RecordPlace refused = {}) {
  clearDiagnostics(call, block);
  if (const auto* check = failedCheck(call, block))
    return fail(block.diag, check->otherwise, refused);
  return SQL_SUCCESS;
}

template <class Block>
SQLRETURN work(const Call<Block>& call, Block& block, Worker<Block> worker,
               const FunctionRef<KeptWorker()>*, RecordPlace) {
  if (const SQLRETURN rc = checkState(call, block); failed(rc)) return rc;
  return worker(block);
}

// Descriptor functions run synchronously.
SQLRETURN attempt(const Call<cliDescriptor>&, cliDescriptor& desc, Worker<cliDescriptor> worker) {
  return worker(desc);
}

template <class Block>
SQLRETURN attemptAcrossReroutes(const Call<Block>& call, Block& block, Worker<Block> worker) {
  cliDbc& dbc = *block.diag.pDbc;
  apiUpcalls.beginReroutableCall(dbc);
  int16_t attempts = 0;
  SQLRETURN rc;
  // A reroute leaves its condition among the call's records: a call that left none is not repeated.
  do {
    rc = attempt(call, block, worker);
  } while (!block.diag.records.empty() && apiUpcalls.repeatAfterReroute(dbc, block.diag, attempts));

  const bool reportReplay =
      dbc.fSeamlessFailoverOccurred && dbc.options.fReportSeamlessFailoverWarning;
  if (!reportReplay || failed(rc) || rc == SQL_STILL_EXECUTING) return rc;
  return warn(block.diag, Msg::SeamlessFailover);
}

// Only the implementation row descriptor of a statement may describe on the server, and so run
// on the listener thread; it posts its statement, with its own diagnostics.
bool runsOnListener(const Call<cliDescriptor>& call, const cliDescriptor& desc) {
  const cliStmt* stmt = desc.pStmt;
  return call.traits.has(Trait::Asynchronous) && stmt && stmt->pIRD == &desc &&
         stmt->stmtOptions.fAsyncEnable && !desc.pDbc->pConnSet;
}

SQLRETURN work(const Call<cliDescriptor>& call, cliDescriptor& desc, Worker<cliDescriptor> worker,
               const FunctionRef<KeptWorker()>* kept, RecordPlace) {
  if (desc.pDbc->isAsyncCallRunning() && isPoll(desc, call.api)) {
    return apiUpcalls.pollListener(*desc.pStmt);
  }
  if (const SQLRETURN rc = checkState(call, desc); failed(rc)) return rc;
  if (kept && runsOnListener(call, desc)) {
    desc.pDbc->pAsyncDesc = &desc;
    return apiUpcalls.postToListener(*desc.pStmt, call.api, (*kept)(), desc.diag);
  }
  return call.traits.has(Trait::Reroutes) ? attemptAcrossReroutes(call, desc, worker)
                                          : worker(desc);
}

// A logical connection that rides on a shared set runs every call synchronously: the session
// that it borrows for the call can't stay with a listener while other connections use the set.
bool postsToListener(const Call<cliStmt>& call, const cliStmt& stmt, bool kept) {
  return kept && call.traits.has(Trait::Asynchronous) && stmt.stmtOptions.fAsyncEnable &&
         !stmt.pDbcInfo->pConnSet;
}

// No monitor watches a connection while no monitoring library is loaded, which the word of call
// conditions tells without a call.
bool isMonitoredCall(const Call<cliStmt>& call, const cliStmt& stmt) {
  return call.traits.has(Trait::Monitored) && callsAre(CallCondition::Monitored) &&
         apiUpcalls.isMonitored(*stmt.pDbcInfo);
}

// The first call of an asynchronous function is checked here and run on the listener thread;
// the later ones poll it.
SQLRETURN work(const Call<cliStmt>& call, cliStmt& stmt, Worker<cliStmt> worker,
               const FunctionRef<KeptWorker()>* kept, RecordPlace refused) {
  if (stmt.pDbcInfo->isAsyncCallRunning() && isPoll(&stmt, call.api)) {
    return apiUpcalls.pollListener(stmt);
  }
  if (postsToListener(call, stmt, kept != nullptr)) {
    if (const SQLRETURN rc = checkState(call, stmt, refused); failed(rc)) return rc;
    stmt.pDbcInfo->pAsyncDesc = nullptr;
    return apiUpcalls.postToListener(stmt, call.api, (*kept)(), stmt.diag);
  }
  const bool monitored = isMonitoredCall(call, stmt);
  if (monitored) apiUpcalls.statementStarted(stmt, call.api.number);
  SQLRETURN rc = checkState(call, stmt, refused);
  if (!failed(rc)) {
    rc = call.traits.has(Trait::Reroutes) ? attemptAcrossReroutes(call, stmt, worker)
                                          : attempt(call, stmt, worker);
  }
  const int16_t api = call.api.number;
  const bool executes = api == SQL_API_SQLEXECUTE || api == SQL_API_SQLEXECDIRECT;
  if (monitored && executes && SQL_SUCCEEDED(rc)) apiUpcalls.takeClientInfo(stmt);
  if (monitored) apiUpcalls.statementCompleted(stmt, rc != SQL_NEED_DATA && !stmt.isCursorOpen());
  if (rc == SQL_ERROR && executes) apiUpcalls.sendApplicationErrors(stmt);
  return rc;
}

// A statement whose call runs on the listener thread lends it its diagnostics until the poll
// that collects the call: a refused call leaves them alone.
bool isLentToListener(const cliEnv&) { return false; }
bool isLentToListener(const cliDbc&) { return false; }
bool isLentToListener(const cliDescriptor& desc) {
  return desc.pDbc->isAsyncCallRunning() && desc.pDbc->pAsyncDesc == &desc;
}
bool isLentToListener(const cliStmt& stmt) {
  return stmt.pDbcInfo->isAsyncCallRunning() && stmt.pDbcInfo->pAsyncStmt == &stmt;
}

// What was refused while the asynchronous call had the records, or a cancel that failed while the
// call ran, is reported once the call has returned. A call that would have succeeded plainly then
// leaves records, and so succeeds with information.
template <class Block>
SQLRETURN postOwedRecord(Block& block, SQLRETURN rc) {
  if (isLentToListener(block) || !CLI_errHasOwedMsgs(block.diag)) return rc;
  CLI_errPostOwedMsgs(block.diag);
  return rc == SQL_SUCCESS ? SQL_SUCCESS_WITH_INFO : rc;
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
  // The listener thread has the statement until the call is polled to its end.
  if (rc == SQL_STILL_EXECUTING) return;
  frame::recordOutcome(call, stmt, rc);
  // A cancel that reached the call is completed now, unless the query time-out sent it. One that
  // came after the call's last request must not stop the next call's first.
  if (stmt.fCancelPending && !stmt.pDbcInfo->isAsyncCallRunning()) {
    if (!stmt.fTimedOut && rc != SQL_STILL_EXECUTING) apiUpcalls.completeCancel(stmt, nullptr);
    if (stmt.pDbcInfo->pConHandle) drdaForgetInterrupt(*stmt.pDbcInfo->pConHandle);
    stmt.fCancelPending = false;
    stmt.fTimedOut = false;
  }
}

// Under MultiConnect a logical connection that rides on a shared set has the session of the set's
// connection that the call runs on for the length of the call: a statement's own, else the query
// connection. A poll leaves the session with the listener; a call that reads only diagnostics
// needs none. The connection is looked up again at the end, as the call may have freed it.
cliDbc& homeOf(cliDbc& dbc) { return dbc; }
cliDbc& homeOf(cliStmt& stmt) { return *stmt.pDbcInfo; }
cliDbc& homeOf(cliDescriptor& desc) { return *desc.pDbc; }

// Whether the handle's connection runs a call that is in a callback on this thread.
bool runsInCallback(cliEnv&) { return false; }
template <class Block>
bool runsInCallback(Block& block) {
  return CLI_dstRunsInCallbackOf(homeOf(block).hDbc);
}

// A call refused while the block's records are the listener's: its record waits with the
// hand-over for the running call's end.
void oweToListener(cliEnv&, Msg) {}
template <class Block>
void oweToListener(Block& block, Msg message) {
  apiUpcalls.oweToListenerCall(homeOf(block), message);
}

cliDbc* runningOn(cliDbc& dbc) {
  return dbc.pConnSetActive ? &dbc.pConnSetActive->query() : nullptr;
}
cliDbc* runningOn(cliStmt& stmt) { return stmt.pRunDbc ? stmt.pRunDbc : runningOn(*stmt.pDbcInfo); }
cliDbc* runningOn(cliDescriptor& desc) {
  return desc.pStmt ? runningOn(*desc.pStmt) : runningOn(*desc.pDbc);
}

template <class Block>
bool lendsSession(const Call<Block>& call, Block& block) {
  const cliDbc& home = homeOf(block);
  if (!home.pConnSet || home.isAsyncCallRunning()) return false;
  return !call.traits.has(Trait::ReadsDiagnostics);
}

class CallLoan {
 public:
  CallLoan(const Call<cliEnv>&, cliEnv&) {}
  template <class Block>
  CallLoan(const Call<Block>& call, Block& block) {
    if (!lendsSession(call, block)) return;
    cliDbc& home = homeOf(block);
    connection_ = home.hDbc;
    apiUpcalls.lendSession(home, runningOn(block));
  }
  CallLoan(const CallLoan&) = delete;
  ~CallLoan() {
    if (connection_ == 0) return;
    cliDbc* home = findConnection(connection_);
    if (!home || home->isAsyncCallRunning()) return;
    try {
      apiUpcalls.lendSession(*home, nullptr);
    } catch (...) {
      // What was held back for the session could not be sent; it goes back all the same.
    }
  }

 private:
  HandleValue connection_ = 0;
};

// Every warning and every error leaves at least one record on the handle it reports on; builds
// with assertions stop at the first call that breaks this, naming it. The functions that read the
// diagnostics post nothing by definition and never reach here. The OLE DB provider's entries on a
// statement report on its connection, whose area they mark with their function.
template <class Block>
bool leftRecord(const ApiFunction& api, const Block& block) {
  if (!block.diag.records.empty()) return true;
  if constexpr (std::is_same_v<Block, cliStmt>) {
    const cliDiagArea& connection = block.pDbcInfo->diag;
    return connection.iApiFunction == api.number && !connection.records.empty();
  }
  return false;
}

template <class Block>
void checkRecordLeft(const ApiFunction& api, const Block& block, SQLRETURN rc) noexcept {
#ifndef NDEBUG
  // A call still executing has lent its records to the listener, which may be posting them.
  if (rc == SQL_STILL_EXECUTING) return;
  requireRecord(api, leftRecord(api, block), rc);
#else
  (void)api, (void)block, (void)rc;
#endif
}

// ---- The fast lane ----

static_assert(laneIndex(Api::Fetch) < cliLaneGrant::functions &&
              laneIndex(Api::FetchScroll) < cliLaneGrant::functions &&
              laneIndex(Api::GetData) < cliLaneGrant::functions);

// A call that takes the general lane ends the grants that its connection's statements hold; one on
// an environment or naming no handle, those of every connection.
void countGeneralCall(cliEnv&) { countProcessGeneralCall(); }
template <class Block>
void countGeneralCall(Block& block) {
  countGeneralCall(homeOf(block));
}

// Whether each of the frame's decisions for the next call of `call`'s function on the statement
// would come out plain, as it may then take the fast lane.
bool leavesPlain(const Call<cliStmt>& call, cliStmt& stmt, bool kept) {
  const cliDiagArea& diag = stmt.diag;
  if (!diag.records.empty() || CLI_errHasOwedMsgs(diag) || stmt.fCancelPending) {
    return false;
  }
  if (call.traits.has(Trait::Reroutes) || postsToListener(call, stmt, kept)) return false;
  // The fast lane records a running call for every function that it serves, leaves the return
  // code and row count as the last call left them, and times no call.
  if (!call.traits.has(Trait::Asynchronous) || call.traits.has(Trait::ReportsRowCount) ||
      call.traits.has(Trait::ReadsDiagnostics) || queryTimeoutOf(stmt) != 0) {
    return false;
  }
  // A monitoring library, which may begin to watch a connection between two of its calls, keeps
  // every call on the general lane while it is loaded (CallCondition::Monitored). The call that
  // ends here found no callback of this thread running on the connection as it began, as it would
  // otherwise have been refused, and leaves none running.
  const cliDbc& dbc = *stmt.pDbcInfo;
  if ((dbc.isAsyncCallRunning() && !isPoll(&stmt, call.api)) || lendsSession(call, stmt))
    return false;
  return failedCheck(call, stmt) == nullptr;
}

// A call that opened a cursor and left the statement plain grants SQLFetch's fast lane, as a
// fetch on the general lane would, so that the first fetch after the open is served as the later
// ones are. The fast lane keeps the row count that the last call left: the fetch's worker leaves a
// fetch's 0 in place of the open's at the first fetch after a call on the general lane. SQLFetch's
// export keeps a worker for the listener.
void grantFirstFetch(cliStmt& stmt) {
  if (!stmt.isCursorOpen()) return;
  const Call<cliStmt>& fetch = apiUpcalls.fetchCall();
  if (!leavesPlain(fetch, stmt, /*kept=*/true)) return;
  stmt.laneGrant.generalCalls[laneIndex(fetch.api)] = generalCallsOf(*stmt.pDbcInfo);
  keepLaneStatement(stmt);
}

// After a call of a function marked for the fast lane, on either lane. One that succeeds with no
// record changes nothing that a grant stands for, and on the general lane grants the lane to its
// function where it leaves the statement plain; one that doesn't ends the connection's grants. A
// call of any other function has ended them as it began, and one that opens a cursor may grant
// SQLFetch's.
template <class Block>
void settleFastLane(const Call<Block>&, Block&, SQLRETURN, bool, const FunctionRef<KeptWorker()>*) {
}
void settleFastLane(const Call<cliStmt>& call, cliStmt& stmt, SQLRETURN rc, bool fast,
                    const FunctionRef<KeptWorker()>* kept) {
  const bool plain = rc == SQL_SUCCESS && stmt.diag.records.empty();
  if (call.api.lane == 0) {
    if (plain && call.traits.has(Trait::OpensCursor)) grantFirstFetch(stmt);
    return;
  }
  if (plain && fast) return;
  if (!plain || !leavesPlain(call, stmt, kept != nullptr)) return withdrawFastLane(*stmt.pDbcInfo);
  stmt.laneGrant.generalCalls[laneIndex(call.api)] = generalCallsOf(*stmt.pDbcInfo);
  keepLaneStatement(stmt);
}

// A statement's or descriptor's call that is never repeated still says what a reroute that it
// met took with it. It is asked once the call has ended, as the call may have freed its block.
template <class Block>
void reportUnrepeatedReroute(const Call<Block>& call, Block& block, SQLRETURN rc) {
  constexpr bool mayReachServer =
      std::is_same_v<Block, cliStmt> || std::is_same_v<Block, cliDescriptor>;
  if constexpr (mayReachServer) {
    const bool reported = call.traits.has(Trait::Reroutes) ||
                          call.traits.has(Trait::ReadsDiagnostics) || rc == SQL_STILL_EXECUTING;
    if (reported) return;
    if (!block.diag.records.empty())
      apiUpcalls.reportUnrepeatedReroute(*block.diag.pDbc, block.diag);
  }
}

// The end of a call, on either lane: the record of its failure, the records owed to it, its return
// code, the check that a warning or an error left a record, and the fast lane's grants.
template <class Block>
SQLRETURN endCall(const Call<Block>& call, Block& block, SQLRETURN rc, std::optional<Msg> failure,
                  bool fast, const FunctionRef<KeptWorker()>* kept) {
  if (!fast) reportUnrepeatedReroute(call, block, rc);
  if (!call.traits.has(Trait::ReadsDiagnostics)) {
    if (failure) fail(block.diag, *failure);
    rc = postOwedRecord(block, rc);
    finish(call, block, rc);
    checkRecordLeft(call.api, block, rc);
  }
  settleFastLane(call, block, rc, fast, kept);
  return rc;
}

// The general lane, under the handle's latch. `resolve` is asked again after the worker, which may
// have freed the block.
template <class Block>
SQLRETURN runFrame(const Call<Block>& call, CallTrace& trace, Worker<Block> worker, auto resolve,
                   const FunctionRef<KeptWorker()>* kept = nullptr, RecordPlace refused = {}) {
  Block* block = resolve();
  if (block == nullptr) return trace.leave(SQL_INVALID_HANDLE);
  // A function marked for the fast lane counts its call at the end, by how it ended.
  if (call.api.lane == 0) countGeneralCall(*block);
  const TraceWideCodePage byteOrder(wideCodePageOf(*block));

  SQLRETURN rc = SQL_ERROR;
  std::optional<Msg> failure;
  if (!call.traits.has(Trait::DuringAsync) && mustWait(*block, call.api)) {
    trace.refuse();
    if (isLentToListener(*block)) {
      oweToListener(*block, Msg::FunctionSequenceError);
      return trace.leave(SQL_ERROR);
    }
    // The refusal's record takes the place of the last call's, except while the call that refuses
    // it runs a callback on this thread: that call's records may be on this handle.
    if (!runsInCallback(*block)) clearDiagnostics(call, *block);
    failure = Msg::FunctionSequenceError;
  } else {
    trace.enter();
    try {
      const CallLoan loan(call, *block);
      rc = work(call, *block, worker, kept, refused);
    } catch (...) {
      failure = describeException(call.api);
    }
    block = resolve();
  }
  if (block != nullptr) rc = endCall(call, *block, rc, failure, false, kept);
  return trace.leave(rc);
}

}  // namespace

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

void requireRecord(const ApiFunction& api, bool left, SQLRETURN rc) noexcept {
#ifndef NDEBUG
  if ((rc != SQL_SUCCESS_WITH_INFO && rc != SQL_ERROR) || left) return;
  std::fprintf(stderr, "%s returned %d without a diagnostic record\n", api.name, int(rc));
  std::abort();
#else
  (void)api, (void)left, (void)rc;
#endif
}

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
  const SQLRETURN rc = runFrame(call, trace, worker, [&] { return applicationConnection(number); });
  if (call.traits.has(Trait::Connects) && SQL_SUCCEEDED(rc)) {
    CLI_utlTraceConnKeywords(*findConnection(number));
  }
  return rc;
}

SQLRETURN frame::runGeneralLane(const Call<cliStmt>& call, SQLHSTMT hStmt, TraceArguments arguments,
                                Worker<cliStmt> worker, const FunctionRef<KeptWorker()>* kept,
                                bool latched, RecordPlace refused) noexcept {
  CallTrace trace(call.api, arguments);
  const HandleValue number = connectionNumber(SQL_HANDLE_STMT, hStmt);
  const HeldLatch latch = latched ? HeldLatch() : CLI_dstRequestHLatch(number, false);
  cliDbc* dbc = applicationConnection(number);
  if (dbc == nullptr) return trace.leave(SQL_INVALID_HANDLE);
  return runFrame(
      call, trace, worker, [&] { return CLI_dstLookupStmt(*dbc, valueOf(hStmt)); }, kept, refused);
}

// A cancel that reached the call may have changed what the grant stands for.
SQLRETURN frame::endFastLane(const Call<cliStmt>& call, cliStmt& stmt, SQLRETURN rc,
                             std::optional<Msg> failure, uintptr_t seen) noexcept {
  stmt.diag.iApiFunction = call.api.number;
  if (seen != reinterpret_cast<uintptr_t>(&stmt)) settleRunningCall(stmt, seen);
  if (stmt.fCancelPending) withdrawFastLane(*stmt.pDbcInfo);
  return endCall(call, stmt, rc, failure, true, nullptr);
}

SQLRETURN frame::endQuietLane(const Call<cliStmt>& call, cliStmt& stmt, SQLRETURN rc,
                              std::optional<Msg> failure) noexcept {
  return endCall(call, stmt, rc, failure, false, nullptr);
}

void settleRunningCall(cliStmt& stmt, uintptr_t seen) noexcept {
  cliDbc& dbc = *stmt.pDbcInfo;
  if ((seen & cliRunningCall::readMark) != 0) {
    const HeldLatch second = CLI_dstRequestHLatch2(dbc.hDbc);
  }
  if (dbc.running.refusal != Msg::None)
    CLI_errOweMsg(stmt.diag, std::exchange(dbc.running.refusal, Msg::None));
}

namespace {

SQLRETURN runDescriptor(const Call<cliDescriptor>& call, SQLHDESC hDesc, TraceArguments arguments,
                        Worker<cliDescriptor> worker,
                        const FunctionRef<KeptWorker()>* kept) noexcept {
  CallTrace trace(call.api, arguments);
  const HandleValue number = connectionNumber(SQL_HANDLE_DESC, hDesc);
  const HeldLatch latch = CLI_dstRequestHLatch(number, false);
  cliDbc* dbc = applicationConnection(number);
  if (dbc == nullptr) return trace.leave(SQL_INVALID_HANDLE);
  return runFrame(
      call, trace, worker, [&] { return apiUpcalls.findDescriptor(*dbc, hDesc); }, kept);
}

}  // namespace

SQLRETURN onDescriptor(const Call<cliDescriptor>& call, SQLHDESC hDesc, TraceArguments arguments,
                       Worker<cliDescriptor> worker) noexcept {
  return runDescriptor(call, hDesc, arguments, worker, nullptr);
}

SQLRETURN onDescriptor(const Call<cliDescriptor>& call, SQLHDESC hDesc, TraceArguments arguments,
                       KeptDescriptorWorker kept) noexcept {
  return runDescriptor(call, hDesc, arguments, kept.run, &kept.keep);
}

namespace {

// A call that resolves no handle: the trace around the worker, and no exception leaves it.
SQLRETURN runHandleless(CallTrace& trace, const ApiFunction& api,
                        FunctionRef<SQLRETURN()> worker) noexcept {
  trace.enter();
  try {
    return trace.leave(worker());
  } catch (...) {
    describeException(api);
    return trace.leave(SQL_ERROR);
  }
}

}  // namespace

SQLRETURN onProcess(const ApiFunction& api, TraceArguments arguments,
                    FunctionRef<SQLRETURN()> worker) noexcept {
  CallTrace trace(api, arguments);
  countProcessGeneralCall();
  const HeldLatch latch = CLI_dstRequestGlobalLatch();
  return runHandleless(trace, api, worker);
}

SQLRETURN onNoLatch(const ApiFunction& api, TraceArguments arguments,
                    FunctionRef<SQLRETURN()> worker) noexcept {
  CallTrace trace(api, arguments);
  countProcessGeneralCall();
  return runHandleless(trace, api, worker);
}

void withdrawFastLane(cliDbc& dbc) { countGeneralCall(dbc); }

}  // namespace zn8
