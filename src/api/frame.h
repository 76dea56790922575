// The frame that every exported function runs in. It takes the handle's latch, resolves the handle,
// traces the call, clears the diagnostics, runs the state checks and the worker, records the return
// code, and lets no exception out.
//
// It has a general lane and a fast one. The general one takes every step. The fast one is for a
// function marked for it (ApiFunction::lane) on a statement that holds a grant of it
// (cliLaneGrant): the general lane grants it when a call of the function leaves the statement in a
// state in which each of the frame's decisions for the next such call would come out plain (no
// asynchronous call, query time-out, reroute, shared session, diagnostics or cancel; every state
// check passed), and any call that takes the general lane ends the grants of its connection. A call
// on the fast lane, while the word of call conditions (callConditions: the traces, a monitoring
// library, the latching) holds none, takes the latch, resolves the handle, records itself as the
// running call that a cancel reaches, runs the worker and records its return code; one that fails,
// warns or is cancelled ends as a general one does and ends the grants. The fast lane is inline, so
// that an export that describes its call as a constant pays for no more than these.
//
// A third, the quiet lane (onQuietStatement), serves a call that no cancel reaches and that the
// frame checks nothing of (SQLFreeStmt but for a drop) while the call conditions and the statement
// are plain, with no grant.
//
//   return onConnection({Api::Disconnect}, hDbc, [&](TraceArgs& t) { t.handle("hDbc", hDbc); },
//                       [](cliDbc& dbc) { return disconnect(dbc); });
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <type_traits>
#include <utility>

#include "api/handle_table.h"
#include "blocks/functions.h"
#include "blocks/handles.h"
#include "blocks/text.h"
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
  OpensCursor = 0x200,      // one that leaves a cursor open and the statement plain grants
                            // SQLFetch's fast lane to the statement
};

// A state in which a function is refused.
template <class Block>
struct StateCheck {
  using Checked = Block;
  bool (*holds)(const Block&);
  Msg otherwise;
};

template <class Block>
struct Call {
  const ApiFunction& api;
  std::initializer_list<StateCheck<Block>> checks = {};  // in order
  Flags<Trait> traits = {};
  // Whether every one of `checks` holds, each called directly (withDirectChecks); null for a call
  // described where it is made, whose checks are read one by one.
  bool (*allChecksHold)(const Block&) = nullptr;
};

// For a call described as a constant: the same description, whose checks the frame asks in one
// function that calls each of them directly, where it would otherwise call each through its
// pointer. A refusal still names the first check that fails, in their order.
template <const auto& call>
constexpr auto withDirectChecks() {
  using Block = std::remove_cvref_t<decltype(*call.checks.begin())>::Checked;
  constexpr auto allHold = [](const Block& block) {
    return [&]<size_t... I>(std::index_sequence<I...>) {
      return (call.checks.begin()[I].holds(block) && ...);
    }
    (std::make_index_sequence<call.checks.size()>());
  };
  Call<Block> direct = call;
  direct.allChecksHold = allHold;
  return direct;
}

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
// synchronously. The worker is a KeptWorker (blocks/exec.h).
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

// What a call does as it ends that a reader reached or looked at (`seen` is the record as the call
// found it): it waits for the reader to leave, and takes with it a cancel's failure that the
// reader left.
void settleRunningCall(cliStmt& stmt, uintptr_t seen) noexcept;

// Records the call of `stmt` on its connection from its construction to its destruction, so that
// SQLCancel and the query time-out watchdog on another thread can reach it. A call that ends takes
// with it a cancel that arrived too late to touch it. Inline, as every call of a function that may
// talk to the server makes one.
class RunningCall {
 public:
  explicit RunningCall(cliStmt& stmt) : RunningCall(stmt, queryTimeoutOf(stmt)) {}
  // For a caller that knows the statement's time-out.
  RunningCall(cliStmt& stmt, uint32_t queryTimeout) : stmt_(stmt), timed_(queryTimeout != 0) {
    cliRunningCall& running = stmt.pDbcInfo->running;
    // Only a call with a time-out is timed, and reading the clock is not free.
    if (timed_) {
      ++running.sequence;
      running.queryTimeout = queryTimeout;
      running.started = std::chrono::steady_clock::now();
    }
    running.call.store(reinterpret_cast<uintptr_t>(&stmt), std::memory_order_release);
  }
  // A reader marks the record before it looks at the call, and the call empties the record in
  // the same atomic step in which it sees the marks: either the reader finds no call, or the call
  // waits for the reader.
  ~RunningCall() {
    cliRunningCall& running = stmt_.pDbcInfo->running;
    const uintptr_t seen = running.call.exchange(0, std::memory_order_acq_rel);
    if (seen != reinterpret_cast<uintptr_t>(&stmt_)) settleRunningCall(stmt_, seen);
    if (timed_) running.queryTimeout = 0;
  }
  RunningCall(const RunningCall&) = delete;
  RunningCall& operator=(const RunningCall&) = delete;

 private:
  cliStmt& stmt_;
  bool timed_;
};

// Builds with assertions stop at a call that returns a warning or an error and leaves no record
// (`left`) where the application reads its diagnostics, naming the function.
void requireRecord(const ApiFunction& api, bool left, SQLRETURN rc) noexcept;

// Logs the exception being handled, and says what the application is told of it.
Msg describeException(const ApiFunction& api) noexcept;

// Ends the fast lane's grants on the connection's statements, for a change that the frame didn't
// see (a cancel). The caller holds the connection's latch.
void withdrawFastLane(cliDbc& dbc);

// What a call on the fast lane knows that its worker may take, where it asks for it as a second
// argument: the word of call conditions, read once for the call, held none of them (no trace, no
// probe, no monitoring library), and the connection's count of general calls that the grant was
// checked against, generalCallsOf() of that word. The call holds the connection's latch, so the
// count stands while it runs.
struct PlainCall {
  uint64_t generalCalls = 0;
};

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
SQLRETURN attempt(const Call<cliStmt>& call, cliStmt& stmt, const Run& worker) {
  if (!call.traits.has(Trait::Asynchronous)) return worker(stmt);
  const RunningCall running(stmt);
  return worker(stmt);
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

// The statement that `hStmt` names, where it holds the fast lane's grant for `call`'s function; the
// caller holds the latch of the connection's slot, and read the word of call conditions as
// `conditions`, none of which held. Only the general lane grants, and it resolves only an
// application's connections. `plain` becomes what the grant was given against.
inline cliStmt* grantedStatement(const Call<cliStmt>& call, const ConnectionSlot& slot,
                                 SQLHSTMT hStmt, uint64_t conditions, PlainCall& plain) {
  cliStmt* stmt = laneStatementOf(slot, hStmt);
  if (stmt == nullptr) return nullptr;
  const uint64_t grantedAt = stmt->laneGrant.generalCalls[laneIndex(call.api)];
  plain.generalCalls = plainGeneralCallsOf(*stmt->pDbcInfo, conditions);
  return grantedAt == plain.generalCalls ? stmt : nullptr;
}

// The general lane; `latched` where the caller holds the connection's latch already. A state check
// that refuses the call posts its record about `refused`.
SQLRETURN runGeneralLane(const Call<cliStmt>& call, SQLHSTMT hStmt, TraceArguments arguments,
                         Worker<cliStmt> worker, const FunctionRef<KeptWorker()>* kept,
                         bool latched, RecordPlace refused = {}) noexcept;

// The end of a call on the fast lane that didn't succeed plainly, or that a reader of its running
// call reached or looked at (`seen`): as on the general lane. One that doesn't end plainly ends the
// connection's grants.
[[gnu::cold]] SQLRETURN endFastLane(const Call<cliStmt>& call, cliStmt& stmt, SQLRETURN rc,
                                    std::optional<Msg> failure, uintptr_t seen) noexcept;

// The grant stands for a statement with no records, owed records, cancel or query time-out, and for
// a function that may be cancelled and reports no row count: the call's records are the last
// call's, which it found empty, and it is recorded as the running call without being timed. One
// that returns SQL_SUCCESS with no record, which no reader of the running call reached, changes
// nothing that the grant stands for, nor the row count that the last call left (0); it records its
// return code, and the function that records name only where there are records. Any other ends as
// on the general lane.
template <class Run>
[[gnu::always_inline]] inline SQLRETURN runFastLane(const Call<cliStmt>& call, cliStmt& stmt,
                                                    const Run& worker, PlainCall plain) noexcept {
  // The record is found again from the statement after the worker, so that the call keeps no
  // register for it.
  const auto running = [&stmt]() -> std::atomic<uintptr_t>& { return stmt.pDbcInfo->running.call; };
  const uintptr_t self = reinterpret_cast<uintptr_t>(&stmt);
  running().store(self, std::memory_order_release);
  SQLRETURN rc = SQL_ERROR;
  try {
    if constexpr (std::is_invocable_v<const Run&, cliStmt&, PlainCall>)
      rc = worker(stmt, plain);
    else
      rc = worker(stmt);
  } catch (...) {
    const Msg failure = describeException(call.api);
    return endFastLane(call, stmt, rc, failure, running().exchange(0, std::memory_order_acq_rel));
  }
  const uintptr_t seen = running().exchange(0, std::memory_order_acq_rel);
  if (rc != SQL_SUCCESS || seen != self || !stmt.diag.records.empty()) [[unlikely]]
    return endFastLane(call, stmt, rc, std::nullopt, seen);
  // A worker that merged another area's outcome into the statement's may have left its code.
  stmt.diag.sReturnCode = SQL_SUCCESS;
  return rc;
}

// The export's callables, handed to the general lane as the references that it takes, and the
// connection's latch let go where the fast lane held it (`held`). Out of line, so that its fast
// lane saves no more registers than its own steps need.
template <class Arguments, class Run, class Keep>
[[gnu::noinline, gnu::cold]] SQLRETURN toGeneralLane(const Call<cliStmt>& call, SQLHSTMT hStmt,
                                                     const Arguments& arguments, const Run& worker,
                                                     const Keep& keep, Latch* held,
                                                     RecordPlace refused = {}) noexcept {
  const std::unique_lock<Latch> latch =
      held ? std::unique_lock<Latch>(*held, std::adopt_lock) : std::unique_lock<Latch>();
  if constexpr (std::is_same_v<Keep, std::nullptr_t>) {
    return runGeneralLane(call, hStmt, arguments, worker, nullptr, held != nullptr, refused);
  } else {
    const FunctionRef<KeptWorker()> kept(keep);
    return runGeneralLane(call, hStmt, arguments, worker, &kept, held != nullptr, refused);
  }
}

// What a refusal of the call is about: what its arguments name, for a worker that says so with
// `Run::refusedPlace(arguments...)` (SQLGetData's column); nothing for any other.
template <class Run, class... Arguments>
RecordPlace refusedPlaceOf(const Arguments&... arguments) {
  if constexpr (requires { Run::refusedPlace(arguments...); }) {
    return Run::refusedPlace(arguments...);
  } else {
    return {};
  }
}

// The same for an export that describes its worker and its trace's arguments as callables that
// capture nothing, and hands over its own arguments: they reach here as they came, and only here
// become the callables that the general lane takes. The kept worker owns copies of them.
template <class Run, class Trace, class... Arguments>
[[gnu::noinline, gnu::cold]] SQLRETURN toGeneralLane(const Call<cliStmt>& call, SQLHSTMT hStmt,
                                                     Latch* held, Arguments... arguments) noexcept {
  const auto trace = [&](TraceArgs& t) { Trace{}(t, hStmt, arguments...); };
  const auto worker = [&](cliStmt& stmt) { return Run{}(stmt, arguments...); };
  const auto keep = [&] {
    return KeptWorker([=](cliStmt& stmt) { return Run{}(stmt, arguments...); });
  };
  return toGeneralLane(call, hStmt, trace, worker, keep, held, refusedPlaceOf<Run>(arguments...));
}

// A call of a function marked for the fast lane, while the call conditions are plain, takes it
// where the statement holds the grant; any other goes on to the general lane (`general`, given the
// connection's latch if the call took it). A latch held by another thread sends the call to the
// general lane to wait for it, so that nothing is called before the worker. Inline in the export,
// where its description of the call is a constant that the tests fold, and where the worker is
// called as it stands.
template <class Run, class General>
[[gnu::always_inline]] inline SQLRETURN runStatement(const Call<cliStmt>& call, SQLHSTMT hStmt,
                                                     const Run& worker,
                                                     const General& general) noexcept {
  if (call.api.lane == 0) return general(nullptr);
  const uint64_t conditions = callConditions.load(std::memory_order_relaxed);
  ConnectionSlot* slot = statementSlot(hStmt);
  if ((conditions & callConditionBits) != 0 || slot == nullptr || !slot->latch.try_lock())
    return general(nullptr);
  PlainCall plain;
  if (cliStmt* stmt = grantedStatement(call, *slot, hStmt, conditions, plain)) [[likely]] {
    const SQLRETURN rc = runFastLane(call, *stmt, worker, plain);
    slot->latch.unlock();
    return rc;
  }
  return general(&slot->latch);
}

template <class Arguments, class Run, class Keep>
[[gnu::always_inline]] inline SQLRETURN runStatement(const Call<cliStmt>& call, SQLHSTMT hStmt,
                                                     const Arguments& arguments, const Run& worker,
                                                     const Keep& keep) noexcept {
  return runStatement(call, hStmt, worker, [&](Latch* held) {
    return toGeneralLane(call, hStmt, arguments, worker, keep, held);
  });
}

// The quiet lane: for a function that no cancel reaches, that no listener runs, and for which the
// frame checks no state, monitors nothing and repeats nothing after a reroute (its worker checks
// what it needs), on a statement that is owed no record and has no cancel to complete, of a
// connection that runs no asynchronous call and borrows no shared set's session, while the call
// conditions are plain. Each of the general lane's decisions would then come out plain, so the call
// takes the latch, ends the connection's grants as any call on the general lane does, clears the
// last call's records and runs the worker; one that succeeds with no record records its return
// code, and any other ends as on the general lane. The worker must not free the statement.
inline bool isQuiet(const cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  return !CLI_errHasOwedMsgs(stmt.diag) && !stmt.fCancelPending && !dbc.fSetMember &&
         !dbc.pConnSet && !dbc.isAsyncCallRunning();
}

// The end of a call on the quiet lane that didn't succeed plainly: as on the general lane.
[[gnu::cold]] SQLRETURN endQuietLane(const Call<cliStmt>& call, cliStmt& stmt, SQLRETURN rc,
                                     std::optional<Msg> failure) noexcept;

template <class Run, class General>
[[gnu::always_inline]] inline SQLRETURN runQuietly(const Call<cliStmt>& call, SQLHSTMT hStmt,
                                                   const Run& worker,
                                                   const General& general) noexcept {
  const uint64_t conditions = callConditions.load(std::memory_order_relaxed);
  ConnectionSlot* slot = statementSlot(hStmt);
  if ((conditions & callConditionBits) != 0 || slot == nullptr || !slot->latch.try_lock())
    return general(nullptr);
  cliDbc* dbc = slot->dbc;
  cliStmt* stmt = dbc ? CLI_dstLookupStmt(*dbc, valueOf(hStmt)) : nullptr;
  if (stmt == nullptr || !isQuiet(*stmt)) return general(&slot->latch);
  countGeneralCall(*dbc);
  stmt->diag.iApiFunction = call.api.number;
  CLI_errClearDiags(stmt->diag);
  SQLRETURN rc = SQL_ERROR;
  try {
    rc = worker(*stmt);
    if (rc != SQL_SUCCESS || !stmt->diag.records.empty()) [[unlikely]]
      rc = endQuietLane(call, *stmt, rc, std::nullopt);
    else
      recordOutcome(call, *stmt, rc);
  } catch (...) {
    rc = endQuietLane(call, *stmt, rc, describeException(call.api));
  }
  slot->latch.unlock();
  return rc;
}

}  // namespace frame

// A statement's function that may take the quiet lane (frame::runQuietly), where its call is
// described as `call` only when the frame has nothing to decide for it.
[[gnu::always_inline]] inline SQLRETURN onQuietStatement(const Call<cliStmt>& call, SQLHSTMT hStmt,
                                                         TraceArguments arguments,
                                                         Worker<cliStmt> worker) noexcept {
  return frame::runQuietly(call, hStmt, worker, [&](Latch* held) {
    return frame::toGeneralLane(call, hStmt, arguments, worker, nullptr, held);
  });
}

// A function that is not marked for the fast lane goes straight to the general lane.
[[gnu::always_inline]] inline SQLRETURN onStatement(const Call<cliStmt>& call, SQLHSTMT hStmt,
                                                    TraceArguments arguments,
                                                    Worker<cliStmt> worker) noexcept {
  if (call.api.lane == 0)
    return frame::runGeneralLane(call, hStmt, arguments, worker, nullptr, /*latched=*/false);
  return frame::runStatement(call, hStmt, arguments, worker, nullptr);
}

[[gnu::always_inline]] inline SQLRETURN onStatement(const Call<cliStmt>& call, SQLHSTMT hStmt,
                                                    TraceArguments arguments,
                                                    KeptStatementWorker kept) noexcept {
  if (call.api.lane == 0)
    return frame::runGeneralLane(call, hStmt, arguments, kept.run, &kept.keep, /*latched=*/false);
  return frame::runStatement(call, hStmt, arguments, kept.run, kept.keep);
}

// A function marked for the fast lane (ApiFunction::lane) may keep its trace's arguments, its
// worker and its `keep` (as KeptStatementWorker's) as its own callables, so that the fast lane
// calls the worker inline and builds nothing that only the general lane reads.
template <class Arguments, class Run, class Keep>
[[gnu::always_inline]] inline SQLRETURN onStatement(const Call<cliStmt>& call, SQLHSTMT hStmt,
                                                    const Arguments& arguments, const Run& worker,
                                                    const Keep& keep) noexcept {
  return frame::runStatement(call, hStmt, arguments, worker, keep);
}

// Better still, it may describe its worker, `run(stmt, arguments...)`, and its trace's arguments,
// `trace(t, hStmt, arguments...)`, as callables that capture nothing, and hand over its own
// arguments: then they stay where they came (in registers) until the worker or the general lane
// reads them, and the export builds nothing for a call that its fast lane serves. The kept worker
// for the listener thread is made from the worker and copies of the arguments. A worker whose
// refusals are about what an argument names says so (refusedPlaceOf); the frame's state checks
// then post their records about it too. A worker that can also be called as
// `run(stmt, PlainCall, arguments...)` is called so on the fast lane.
template <class Run, class Trace, class... Arguments>
[[gnu::always_inline]] inline SQLRETURN onLaneStatement(const Call<cliStmt>& call, SQLHSTMT hStmt,
                                                        Run, Trace,
                                                        Arguments... arguments) noexcept {
  static_assert(std::is_empty_v<Run> && std::is_empty_v<Trace>, "they capture nothing");
  const auto general = [&call, hStmt, arguments...](Latch* held) {
    return frame::toGeneralLane<Run, Trace>(call, hStmt, held, arguments...);
  };
  if constexpr (std::is_invocable_v<Run, cliStmt&, PlainCall, Arguments...>) {
    return frame::runStatement(
        call, hStmt,
        [=](cliStmt& stmt, PlainCall plain) { return Run{}(stmt, plain, arguments...); }, general);
  } else {
    return frame::runStatement(
        call, hStmt, [=](cliStmt& stmt) { return Run{}(stmt, arguments...); }, general);
  }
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
