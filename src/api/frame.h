// The frame that every exported function runs in. It takes the handle's latch, resolves the handle,
// traces the call, clears the diagnostics, runs the state checks and the worker, records the return
// code, and lets no exception out.
//
// It has two lanes. The general one takes every step. The fast one is for a function marked for it
// (ApiFunction::lane) on a statement that holds a grant of it (cliLaneGrant): the general lane
// grants it when a call of the function leaves the statement in a state in which each of the
// frame's decisions for the next such call would come out plain (no trace, asynchronous call,
// monitoring library, reroute, shared session, diagnostics or cancel; every state check passed),
// and any call that takes the general lane ends the grants of its connection. A call on the fast
// lane clears the (empty) diagnostics, records itself as the running call that a cancel reaches,
// runs the worker and records its return code; one that fails, warns or is cancelled ends the
// grants.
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
SQLRETURN onStatement(const Call<cliStmt>& call, SQLHSTMT hStmt, TraceArguments arguments,
                      Worker<cliStmt> worker) noexcept;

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
SQLRETURN onStatement(const Call<cliStmt>& call, SQLHSTMT hStmt, TraceArguments arguments,
                      KeptStatementWorker kept) noexcept;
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

// Records the call of `stmt` on its connection from its construction to its destruction, so that
// SQLCancel and the query time-out watchdog on another thread can reach it. A call that ends takes
// with it a cancel that arrived too late to touch it. Inline, as every call of a function that may
// talk to the server makes one.
class RunningCall {
 public:
  explicit RunningCall(cliStmt& stmt) : stmt_(stmt) {
    cliRunningCall& running = stmt.pDbcInfo->running;
    running.stmt = &stmt;
    ++running.sequence;
    running.ticks = 0;
    running.queryTimeout = static_cast<uint32_t>(std::max(stmt.stmtOptions.iQueryTimeout, 0));
    // Only a call with a time-out is ever timed, and reading the clock is not free.
    running.started = running.queryTimeout != 0 ? std::chrono::steady_clock::now()
                                                : std::chrono::steady_clock::time_point();
    running.hStmt.store(stmt.hStmt);
  }
  // A reader counts itself before it looks at `hStmt`, and the call clears `hStmt` before it looks
  // at the count: either the reader sees no call, or the call waits for the reader.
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
    running.stmt = nullptr;
    running.ticks = 0;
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

// The checks that several functions share.
namespace Check {
extern const StateCheck<cliDbc> connected;        // 08003
extern const StateCheck<cliStmt> sessionAlive;    // 40003
extern const StateCheck<cliStmt> noOpenChain;     // HY010
extern const StateCheck<cliStmt> noLoadRunning;   // HY010
extern const StateCheck<cliStmt> noDataNeeded;    // HY010
extern const StateCheck<cliStmt> noOpenCompound;  // HY010
extern const StateCheck<cliStmt> executedOrOpen;  // HY010
extern const StateCheck<cliStmt> cursorOpen;      // 24000
}  // namespace Check

}  // namespace zn8
