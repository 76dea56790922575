// The frame that every exported function runs in. It takes the handle's latch, resolves the handle,
// traces the call, clears the diagnostics, runs the state checks and the worker, records the return
// code, and lets no exception out.
//
// It has two lanes. The general one takes every step. The fast one is for a function marked for it
// (ApiFunction::lane) on a statement that holds a grant of it (cliLaneGrant): the general lane
// grants it when a call of the function leaves the statement in a state in which each of the
// frame's decisions for the next such call would come out plain (no trace, asynchronous call,
// query time-out, monitoring library, reroute, shared session, diagnostics or cancel; every state
// check passed), and any call that takes the general lane ends the grants of its connection. A
// call on the fast lane, while nothing traces or probes calls, takes the latch, resolves the
// handle, records itself as the running call that a cancel reaches, runs the worker and records
// its return code; one that fails, warns or is cancelled ends as a general one does and ends the
// grants. The fast lane is inline, so that an export that describes its call as a constant pays
// for no more than these.
//
//   return onConnection({Api::Disconnect}, hDbc, [&](TraceArgs& t) { t.handle("hDbc", hDbc); },
//                       [](cliDbc& dbc) { return disconnect(dbc); });
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <utility>

#include "api/functions.h"
#include "api/handle_table.h"
#include "api/handles.h"
#include "api/text.h"
#include "diag/diag.h"
#include "platform/log/log.h"
#include "trace/trace.h"

namespace zn8 {

enum class Trait : uint32_t {
  KeepsDiagnostics = 0x1,   // the records stay; the worker clears them if it should
  ReadsDiagnostics = 0x2,   // the area stays wholly as it is, and a failure posts nothing
  DuringAsync = 0x4,        // not refused while an asynchronous call runs on the connection
  Asynchronous = 0x8,       // goes to the listener thread when the statement asks for that
  Reroutes = 0x10,          // repeated after a seamless client reroute
  Monitored = 0x20,         // raises the statement-start and statement-complete events
  ReportsRowCount = 0x40,   // leaves the statement's row count in SQL_DIAG_ROW_COUNT
  HoldsGlobalLatch = 0x80,  // a connection call that takes the process-wide latch first
  Connects = 0x100,         // on success the trace goes on to list the connection's keywords
};

// A state in which a function is refused.
template <class Block>
struct StateCheck {
  bool (*holds)(const Block&);
  Msg otherwise;
};

template <class Block>
struct Call {
  const ApiFunction& api;
  std::initializer_list<StateCheck<Block>> checks = {};  // in order
  Flags<Trait> traits = {};
};

template <class Block>
using Worker = FunctionRef<SQLRETURN(Block&)>;

SQLRETURN onEnvironment(const Call<cliEnv>& call, SQLHENV hEnv, TraceArguments arguments,
                        Worker<cliEnv> worker) noexcept;
SQLRETURN onConnection(const Call<cliDbc>& call, SQLHDBC hDbc, TraceArguments arguments,
                       Worker<cliDbc> worker) noexcept;

// For a function that runs asynchronously when the statement asks for it (Trait::Asynchronous):
// `keep` makes a worker that owns copies of the arguments, as the connection's listener thread
// may run it after the first call has returned SQL_STILL_EXECUTING. The application's later calls
// of the function on the statement poll it. A function with a borrowed worker always runs
// synchronously.
using KeptWorker = std::function<SQLRETURN(cliStmt&)>;
struct KeptStatementWorker {
  Worker<cliStmt> run;             // for a synchronous call
  FunctionRef<KeptWorker()> keep;  // asked only for a call that goes to the listener
};
SQLRETURN onDescriptor(const Call<cliDescriptor>& call, SQLHDESC hDesc, TraceArguments arguments,
                       Worker<cliDescriptor> worker) noexcept;
// A descriptor function that reads an implementation row descriptor runs on the listener thread
// when the descriptor's statement asks for that (Trait::Asynchronous). `keep` makes a worker that
// owns copies of the arguments and runs on the statement's implementation row descriptor.
struct KeptDescriptorWorker {
  Worker<cliDescriptor> run;
  FunctionRef<KeptWorker()> keep;
};
SQLRETURN onDescriptor(const Call<cliDescriptor>& call, SQLHDESC hDesc, TraceArguments arguments,
                       KeptDescriptorWorker kept) noexcept;

// For a call that names no handle; it runs under the process-wide latch.
SQLRETURN onProcess(const ApiFunction& api, TraceArguments arguments,
                    FunctionRef<SQLRETURN()> worker) noexcept;

// For a call that names no handle and serializes itself, so it takes no latch.
SQLRETURN onNoLatch(const ApiFunction& api, TraceArguments arguments,
                    FunctionRef<SQLRETURN()> worker) noexcept;

// The seconds after which a call on the statement is cancelled; 0 for none.
inline uint32_t queryTimeoutOf(const cliStmt& stmt) {
  return static_cast<uint32_t>(std::max(stmt.stmtOptions.iQueryTimeout, 0));
}

// Records the call of `stmt` on its connection from its construction to its destruction, so that
// SQLCancel and the query time-out watchdog on another thread can reach it. A call that ends takes
// with it a cancel that arrived too late to touch it. Inline, as every call of a function that may
// talk to the server makes one.
class RunningCall {
 public:
  explicit RunningCall(cliStmt& stmt) : RunningCall(stmt, queryTimeoutOf(stmt)) {}
  // For a caller that knows the statement's time-out.
  RunningCall(cliStmt& stmt, uint32_t queryTimeout) : stmt_(stmt) {
    cliRunningCall& running = stmt.pDbcInfo->running;
    running.stmt = &stmt;
    ++running.sequence;
    running.queryTimeout = queryTimeout;
    // Only a call with a time-out is ever timed, and reading the clock is not free.
    if (queryTimeout != 0) running.started = std::chrono::steady_clock::now();
    running.hStmt.store(stmt.hStmt);
  }
  // A reader counts itself before it looks at `hStmt`, and the call clears `hStmt` before it looks
  // at the count: either the reader sees no call, or the call waits for the reader.
  // The record's statement stays as it is: a reader looks at it only while `hStmt` names a call.
  ~RunningCall() {
    cliDbc& dbc = *stmt_.pDbcInfo;
    cliRunningCall& running = dbc.running;
    running.hStmt.store(0);
    if (running.readers.load() != 0) {
      const HeldLatch second = CLI_dstRequestHLatch2(dbc.hDbc);
    }
    // A cancel that failed while the call had the records left its own for the call's end.
    if (running.refusal != Msg::None)
      CLI_errOweMsg(stmt_.diag, std::exchange(running.refusal, Msg::None));
  }
  RunningCall(const RunningCall&) = delete;
  RunningCall& operator=(const RunningCall&) = delete;

 private:
  cliStmt& stmt_;
};

// Builds with assertions stop at a call that returns a warning or an error and leaves no record
// (`left`) where the application reads its diagnostics, naming the function.
void requireRecord(const ApiFunction& api, bool left, SQLRETURN rc) noexcept;

// Logs the exception being handled, and says what the application is told of it.
Msg describeException(const ApiFunction& api) noexcept;

// Ends the fast lane's grants on the connection's statements, for a change that the frame didn't
// see (a cancel). The caller holds the connection's latch.
void withdrawFastLane(cliDbc& dbc);

// The frame's own steps, inline as the exports that may take the fast lane run them. Only the frame
// calls them.
namespace frame {

// The call's records take the place of the last call's.
template <class Block>
void clearDiagnostics(const Call<Block>& call, Block& block) {
  if (call.traits.has(Trait::ReadsDiagnostics)) return;
  block.diag.iApiFunction = call.api.number;
  if (!call.traits.has(Trait::KeepsDiagnostics)) CLI_errClearDiags(block.diag);
}

// A call that may talk to the server can be cancelled from another thread while it runs.
template <class Run>
[[gnu::always_inline]] inline SQLRETURN attempt(const Call<cliStmt>& call, cliStmt& stmt,
                                                const Run& worker, uint32_t queryTimeout) {
  if (!call.traits.has(Trait::Asynchronous)) return worker(stmt);
  const RunningCall running(stmt, queryTimeout);
  return worker(stmt);
}
template <class Run>
SQLRETURN attempt(const Call<cliStmt>& call, cliStmt& stmt, const Run& worker) {
  return attempt(call, stmt, worker, queryTimeoutOf(stmt));
}

// What the application reads of a call that has returned, but for its records.
inline void recordOutcome(const Call<cliStmt>& call, cliStmt& stmt, SQLRETURN rc) {
  stmt.diag.sReturnCode = rc;
  stmt.diag.lRowCount = call.traits.has(Trait::ReportsRowCount) ? stmt.iRowCount : 0;
}

// A shared set's own connections take no application call.
inline cliDbc* applicationConnection(HandleValue number) {
  cliDbc* dbc = findConnection(number);
  return dbc && !dbc->fSetMember ? dbc : nullptr;
}

// The statement that `hStmt` names, where it holds the fast lane's grant for `call`'s function;
// the caller holds the connection's latch.
inline cliStmt* grantedStatement(const Call<cliStmt>& call, HandleValue connection,
                                 SQLHSTMT hStmt) {
  cliDbc* dbc = applicationConnection(connection);
  cliStmt* stmt = dbc ? CLI_dstLookupStmt(*dbc, valueOf(hStmt)) : nullptr;
  if (stmt == nullptr || (stmt->laneGrant.functions & call.api.lane) == 0) return nullptr;
  return stmt->laneGrant.generalCalls == generalCallsOf(*dbc) ? stmt : nullptr;
}

// The general lane; `latched` where the caller holds the connection's latch already.
SQLRETURN runGeneralLane(const Call<cliStmt>& call, SQLHSTMT hStmt, TraceArguments arguments,
                         Worker<cliStmt> worker, const FunctionRef<KeptWorker()>* kept,
                         bool latched) noexcept;

// The end of a call on the fast lane that didn't succeed plainly: as on the general lane, and the
// connection's grants end.
SQLRETURN endFastLane(const Call<cliStmt>& call, cliStmt& stmt, SQLRETURN rc,
                      std::optional<Msg> failure) noexcept;

// The grant stands for a statement with no query time-out, so the call is not timed. One that
// returns SQL_SUCCESS with no record, owed record or cancel changes nothing that the grant stands
// for: its return code is all that is left to record. Any other ends as on the general lane.
template <class Run>
[[gnu::always_inline]] inline SQLRETURN runFastLane(const Call<cliStmt>& call, cliStmt& stmt,
                                                    const Run& worker) noexcept {
  clearDiagnostics(call, stmt);
  SQLRETURN rc = SQL_ERROR;
  try {
    rc = attempt(call, stmt, worker, 0);
  } catch (...) {
    return endFastLane(call, stmt, rc, describeException(call.api));
  }
  const cliDiagArea& diag = stmt.diag;
  if (rc != SQL_SUCCESS || !diag.records.empty() || CLI_errHasOwedMsgs(diag) ||
      stmt.fCancelPending) {
    return endFastLane(call, stmt, rc, std::nullopt);
  }
  recordOutcome(call, stmt, rc);
  return rc;
}

// The export's callables, handed to the general lane as the references that it takes.
template <class Arguments, class Run, class Keep>
SQLRETURN toGeneralLane(const Call<cliStmt>& call, SQLHSTMT hStmt, const Arguments& arguments,
                        const Run& worker, const Keep* keep, bool latched) noexcept {
  if (keep == nullptr) return runGeneralLane(call, hStmt, arguments, worker, nullptr, latched);
  const FunctionRef<KeptWorker()> kept(*keep);
  return runGeneralLane(call, hStmt, arguments, worker, &kept, latched);
}

// A call of a function marked for the fast lane, while nothing traces or probes calls, takes it
// where the statement holds the grant; any other goes on under the same latch on the general lane.
// Inline in the export, where its description of the call is a constant that the tests fold, and
// where the worker is called as it stands; the trace's arguments and the kept worker are handed on
// only to the general lane.
template <class Arguments, class Run, class Keep>
[[gnu::always_inline]] inline SQLRETURN runStatement(const Call<cliStmt>& call, SQLHSTMT hStmt,
                                                     const Arguments& arguments, const Run& worker,
                                                     const Keep* keep) noexcept {
  if (call.api.lane == 0 || isTracing() || isProbing())
    return toGeneralLane(call, hStmt, arguments, worker, keep, false);
  const HandleValue number = connectionNumber(SQL_HANDLE_STMT, hStmt);
  const OwnLatch latch(number);
  if (!latch.taken()) return toGeneralLane(call, hStmt, arguments, worker, keep, false);
  if (cliStmt* stmt = grantedStatement(call, number, hStmt))
    return runFastLane(call, *stmt, worker);
  return toGeneralLane(call, hStmt, arguments, worker, keep, true);
}

}  // namespace frame

[[gnu::always_inline]] inline SQLRETURN onStatement(const Call<cliStmt>& call, SQLHSTMT hStmt,
                                                    TraceArguments arguments,
                                                    Worker<cliStmt> worker) noexcept {
  return frame::runStatement(call, hStmt, arguments, worker,
                             static_cast<const FunctionRef<KeptWorker()>*>(nullptr));
}

[[gnu::always_inline]] inline SQLRETURN onStatement(const Call<cliStmt>& call, SQLHSTMT hStmt,
                                                    TraceArguments arguments,
                                                    KeptStatementWorker kept) noexcept {
  return frame::runStatement(call, hStmt, arguments, kept.run, &kept.keep);
}

// The form of a function marked for the fast lane (ApiFunction::lane): its trace's arguments, its
// worker and its `keep` (as KeptStatementWorker's) stay its own callables, so that the fast lane
// calls the worker inline and builds nothing that only the general lane reads.
template <class Arguments, class Run, class Keep>
[[gnu::always_inline]] inline SQLRETURN onStatement(const Call<cliStmt>& call, SQLHSTMT hStmt,
                                                    const Arguments& arguments, const Run& worker,
                                                    const Keep& keep) noexcept {
  return frame::runStatement(call, hStmt, arguments, worker, &keep);
}

// The checks that several functions share: constants, so that an export's description of its call
// may be one too.
namespace Check {

inline constexpr StateCheck<cliDbc> connected{[](const cliDbc& dbc) { return dbc.isConnected(); },
                                              Msg::ConnectionClosed};

inline constexpr StateCheck<cliStmt> sessionAlive{
    [](const cliStmt& stmt) { return stmt.pDbcInfo->connState != ConnState::Lost; },
    Msg::CommunicationLinkFailure};

inline constexpr StateCheck<cliStmt> noOpenChain{
    [](const cliStmt& stmt) { return stmt.pDbcInfo->pChainStmt == nullptr; },
    Msg::FunctionSequenceError};

inline constexpr StateCheck<cliStmt> noLoadRunning{
    [](const cliStmt& stmt) { return stmt.pDbcInfo->options.stmtDefaults.iUseLoadApi == 0; },
    Msg::FunctionSequenceError};

inline constexpr StateCheck<cliStmt> noDataNeeded{
    [](const cliStmt& stmt) {
      const cliDbc& dbc = *stmt.pDbcInfo;
      return !(dbc.can(Capability::StreamPutData) ? dbc.fNeedData : stmt.fNeedData);
    },
    Msg::FunctionSequenceError};

inline constexpr StateCheck<cliStmt> noOpenCompound{
    [](const cliStmt& stmt) { return !stmt.pDbcInfo->fCompoundOpen; }, Msg::FunctionSequenceError};

inline constexpr StateCheck<cliStmt> executedOrOpen{
    [](const cliStmt& stmt) {
      return stmt.isCursorOpen() || stmt.flState.has(cliStmtState::Executed);
    },
    Msg::FunctionSequenceError};

inline constexpr StateCheck<cliStmt> cursorOpen{
    [](const cliStmt& stmt) { return stmt.isCursorOpen(); }, Msg::InvalidCursorState};

}  // namespace Check

}  // namespace zn8
