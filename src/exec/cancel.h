// What lets another thread reach a statement's running call: SQLCancel, and the query time-out
// watchdog.
#pragma once

#include "api/handle_table.h"
#include "blocks/handles.h"

namespace zn8 {

// The connection's second latch, held by a thread that looks at the connection's running call,
// which it marks as looked at: the call does not end while the reader is inside. `connection()` is
// null for an empty slot, `runningStatement()` for a connection with no call running as the reader
// came in.
class RunningCallReader {
 public:
  explicit RunningCallReader(HandleValue connection);
  ~RunningCallReader();
  RunningCallReader(const RunningCallReader&) = delete;
  RunningCallReader& operator=(const RunningCallReader&) = delete;

  cliDbc* connection() const { return dbc_; }
  cliStmt* runningStatement() const { return running_; }
  bool runs(HandleValue hStmt) const { return running_ != nullptr && running_->hStmt == hStmt; }
  // Leaves the call to find, as it ends, that a cancel reached it or failed to.
  void reach() { reached_ = true; }

 private:
  HeldLatch second_;
  cliDbc* dbc_;
  cliStmt* running_ = nullptr;
  bool reached_ = false;
};

// Interrupts the call `sequence` of statement `hStmt` on connection `connection`, marked as timed
// out, if it still runs; a call that has ended meanwhile, or its successor, is left alone. An
// interrupt that fails leaves its record for the call to post on its statement as it ends.
void CLI_miscTimeOutCall(HandleValue connection, HandleValue hStmt, uint64_t sequence);

// Whether a running call of the connection can be stopped, which a time-out needs: not with
// interrupts off, and not where the server refuses the interrupt request (Derby) unless the
// settings let the connection go instead.
bool CLI_sqlCanInterrupt(const cliDbc& dbc);

// Whether a query time-out would be enforced on the connection: the watchdog runs (a positive
// QueryTimeoutInterval) and a running call can be stopped.
bool CLI_sqlCanTimeOut(const cliDbc& dbc);

// Asks the server to end the request that runs on the connection. SQL_SUCCESS when it was asked,
// or when the connection's settings say that no interrupt is sent.
SQLRETURN CLI_sqlInterrupt(cliDbc& dbc, cliDiagArea& diag);

// The query time-out watchdog's thread: started once in the process; the stop waits for its end,
// so the caller holds no latch that the thread may wait for.
SQLRETURN CLI_utlStartQueryTimeoutThread(cliDiagArea& diag);
void CLI_utlStopQueryTimeoutThread();

}  // namespace zn8
