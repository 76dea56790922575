// Asynchronous execution: the connection's listener thread, which runs one posted call at a time.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "api/frame.h"
#include "blocks/handles.h"

namespace zn8 {

// The connection's side of the hand-over. The application's thread posts under the connection's
// latch; the listener holds none, and the two meet only under `latch`.
struct cliAsyncCall {
  std::mutex latch;  // guards the rest but `thread`
  std::condition_variable posted;
  std::condition_variable done;
  KeptWorker worker;
  cliStmt* stmt = nullptr;
  cliDiagArea* diag = nullptr;
  bool waiting = false;    // a call is posted that the listener has not taken
  bool started = false;    // the listener runs the call's worker
  bool cancelled = false;  // a cancel came before the worker started, which then never does
  bool finished = false;   // the call has ended, and `result` waits for its poll
  bool stopping = false;
  SQLRETURN result = SQL_SUCCESS;
  // Records owed to the call's area by calls refused meanwhile on the application's thread: the
  // area is the listener's until the call has ended, and its poll hands them on.
  cliDiagArea owedMeanwhile;
  std::thread thread;
};

// The first call of a function on `stmt`: `worker` owns copies of the call's arguments, while
// pointers to the application's buffers stay the application's, which keeps them until the call
// is complete. It goes to the listener, which is started if need be.
// SQL_STILL_EXECUTING, or SQL_ERROR when there is no listener to take it.
SQLRETURN CLI_asyncPostRequest(cliStmt& stmt, const ApiFunction& api, KeptWorker worker,
                               cliDiagArea& diag);

// A later call of the same function on the same statement: the call's result once it has ended,
// after waiting up to a second for it; SQL_STILL_EXECUTING before.
SQLRETURN CLI_asyncPoll(cliStmt& stmt);

// What a cancel of the connection's asynchronous call finds it doing.
enum class AsyncProgress { NotStarted, Running, Ended };

// Cancels the call if its worker has not started, so that it ends with HY008 without running.
AsyncProgress CLI_asyncCancelUnstarted(cliDbc& dbc);

// From the application's thread, while the connection's asynchronous call runs: a record for the
// call's area, which its poll posts once the call has ended.
void CLI_asyncOweMsg(cliDbc& dbc, Msg message) noexcept;
bool CLI_asyncHasOwedMsgs(cliDbc& dbc) noexcept;

}  // namespace zn8
