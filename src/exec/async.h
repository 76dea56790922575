// Asynchronous execution: the connection's listener thread, which runs one posted call at a time.
#pragma once

#include "api/frame.h"
#include "blocks/handles.h"

namespace zn8 {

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
