// SQLCancel, the completion of a cancel, and the interrupt that stops a running request.
//
// SQLCancel may come from any thread while another holds the connection's latch: it takes only the
// connection's second latch, under which the frame records the running call, and merely tries the
// connection's latch. What it touches of a running statement is atomic.
#include "exec/cancel.h"

#include "api/frame.h"
#include "api/handle_table.h"
#include "diag/diag.h"
#include "exec/async.h"
#include "exec/data_at_exec.h"
#include "exec/exec.h"
#include "platform/drda/drda.h"
#include "request/request.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// The statement that began the connection's open compound block, if it still exists.
cliStmt* compoundOwner(cliDbc& dbc) {
  const cliStmt* owner = dbc.compoundBlock.pOwner;
  for (const auto& slot : dbc.stmtSlots) {
    if (slot.get() == owner && owner != nullptr) return slot.get();
  }
  return nullptr;
}

// A cancel ends the connection's open compound block, which `owner` began: its requests fail as
// cancelled, and the block's own diagnostics are dropped.
SQLRETURN endCompound(cliStmt& owner, cliDiagArea& area) {
  cliDbc& dbc = *owner.pDbcInfo;
  const bool wasPending = owner.fCancelPending;
  owner.fCancelPending = true;
  const SQLRETURN rc = CLI_sqlEndCompound(owner, area);
  owner.fCancelPending = wasPending;
  dbc.fCompoundOpen = false;
  dbc.compoundBlock = {};
  CLI_errClearDiags(area);
  return rc;
}

// Under the second latch, with the statement's call running: the cancel is left for the call to
// complete. A cancel that could not reach the server changes nothing, so the call ends as if never
// cancelled.
SQLRETURN interruptRunning(cliDbc& dbc, cliStmt& stmt, bool timedOut, cliDiagArea& diag) {
  const bool wasTimedOut = stmt.fTimedOut;
  const bool wasPending = stmt.fCancelPending;
  const auto restore = [&] {
    stmt.fTimedOut = wasTimedOut;
    stmt.fCancelPending = wasPending;
  };
  if (timedOut) stmt.fTimedOut = true;
  stmt.fCancelPending = true;
  SQLRETURN rc = SQL_ERROR;
  try {
    rc = CLI_sqlInterrupt(dbc, diag);
  } catch (...) {
    restore();
    throw;
  }
  if (failed(rc)) restore();
  return rc;
}

// The statement's records are its call's until the call has been polled to its end: a refusal's
// record waits for that. A call that ended before the cancel is reported by its poll as it ended.
SQLRETURN cancelAsynchronous(cliDbc& dbc, cliStmt& stmt) {
  if (CLI_asyncCancelUnstarted(dbc) != AsyncProgress::Running) return SQL_SUCCESS;
  cliDiagArea scratch;
  scratch.pDbc = &dbc;
  const SQLRETURN rc = interruptRunning(dbc, stmt, false, scratch);
  if (failed(rc) && !scratch.records.empty()) CLI_asyncOweMsg(dbc, scratch.records[0].iMsgNo);
  return rc;
}

// With the connection's latch held. The records of a statement whose call runs on the listener
// thread are that call's: the cancel's own wait for its end.
SQLRETURN cancelOwned(const RunningCallReader& reader, HandleValue hStmt, cliDiagArea*& area) {
  cliDbc& dbc = *reader.connection();
  cliStmt* stmt = CLI_dstLookupStmt(dbc, hStmt);
  if (stmt == nullptr) return SQL_INVALID_HANDLE;
  // A cancel runs outside the frame, and may close the cursor or end a sequence.
  withdrawFastLane(dbc);
  const bool asynchronous = dbc.isAsyncCallRunning();
  if (asynchronous && dbc.pAsyncStmt == stmt) return cancelAsynchronous(dbc, *stmt);
  area = &stmt->diag;
  stmt->diag.iApiFunction = Api::Cancel.number;
  CLI_errClearDiags(stmt->diag);
  if (asynchronous) return fail(stmt->diag, Msg::FunctionSequenceError);
  if (dbc.connState == ConnState::Lost) return fail(stmt->diag, Msg::CommunicationLinkFailure);
  if (reader.runs(hStmt)) return interruptRunning(dbc, *stmt, false, stmt->diag);
  return CLI_miscCancelStmt(*stmt, &stmt->diag);
}

// From a thread that doesn't hold the connection. The statement's records are its call's while it
// runs, so an interrupt that fails hands its record to the call, which posts it on the statement
// as it ends; the application reads it once the call has returned.
SQLRETURN interruptForTheCall(RunningCallReader& reader, bool timedOut, const ApiFunction& api) {
  cliDbc& dbc = *reader.connection();
  reader.reach();
  SQLRETURN rc = SQL_ERROR;
  Msg refusal = Msg::UnexpectedFailure;
  try {
    cliDiagArea scratch;
    scratch.pDbc = &dbc;
    rc = interruptRunning(dbc, *reader.runningStatement(), timedOut, scratch);
    if (failed(rc) && !scratch.records.empty()) refusal = scratch.records[0].iMsgNo;
  } catch (...) {
    refusal = describeException(api);
  }
  if (!failed(rc)) return SQL_SUCCESS;
  dbc.running.refusal = refusal;
  return SQL_ERROR;
}

// Another thread holds the connection: only its running call is reached.
SQLRETURN cancelRunning(RunningCallReader& reader, HandleValue hStmt) {
  if (!reader.runs(hStmt)) return SQL_SUCCESS;
  return interruptForTheCall(reader, false, Api::Cancel);
}

// A cancel that failed on an exception reports it on the statement, or owes it to a statement
// whose call runs on the listener thread.
SQLRETURN failOwned(cliDbc& dbc, HandleValue hStmt, cliDiagArea*& area, Msg message) {
  cliStmt* stmt = CLI_dstLookupStmt(dbc, hStmt);
  if (stmt == nullptr) return SQL_INVALID_HANDLE;
  if (dbc.isAsyncCallRunning() && dbc.pAsyncStmt == stmt) {
    CLI_asyncOweMsg(dbc, message);
    return SQL_ERROR;
  }
  area = &stmt->diag;
  CLI_errOweMsg(stmt->diag, message);
  CLI_errPostOwedMsgs(stmt->diag);
  return SQL_ERROR;
}

// Whether the application will find a record of the cancel on the statement: posted in `area`, owed
// to the asynchronous call's end, or handed to the running call. The records of a statement whose
// call runs on the listener thread are that call's, so only an area the cancel posted in is read.
bool leftRecord(cliDbc& dbc, const cliDiagArea* area, bool owned) {
  if (!owned) return dbc.running.refusal != Msg::None;
  if (area != nullptr && !area->records.empty()) return true;
  return dbc.isAsyncCallRunning() && CLI_asyncHasOwedMsgs(dbc);
}

SQLRETURN cancel(HandleValue hStmt) {
  const HandleValue number = connectionNumber(SQL_HANDLE_STMT, toHandle(hStmt));
  RunningCallReader reader(number);
  cliDbc* dbc = reader.connection();
  if (dbc == nullptr) return SQL_INVALID_HANDLE;

  const HeldLatch latch = CLI_dstTryHLatch(number);
  const bool owned = latch.owns_lock() || cliGlobalCB.cThreadMode == ThreadMode::None;
  SQLRETURN rc = SQL_ERROR;
  cliDiagArea* area = nullptr;
  if (owned) {
    try {
      rc = cancelOwned(reader, hStmt, area);
    } catch (...) {
      rc = failOwned(*dbc, hStmt, area, describeException(Api::Cancel));
    }
    if (area != nullptr) {
      area->sReturnCode = rc;
      area->lRowCount = 0;
    }
  } else {
    rc = cancelRunning(reader, hStmt);
  }
  requireRecord(Api::Cancel, leftRecord(*dbc, area, owned), rc);
  return rc;
}

}  // namespace

// One reader at a time holds the second latch, so only the call's end changes the record meanwhile.
RunningCallReader::RunningCallReader(HandleValue connection)
    : second_(CLI_dstRequestHLatch2(connection)), dbc_(CLI_dstConnectionInSlot(connection)) {
  if (dbc_ == nullptr) return;
  std::atomic<uintptr_t>& record = dbc_->running.call;
  uintptr_t seen = record.load(std::memory_order_acquire);
  while (seen != 0 && !record.compare_exchange_weak(seen, seen | cliRunningCall::readMark,
                                                    std::memory_order_acq_rel)) {
  }
  running_ = reinterpret_cast<cliStmt*>(seen & ~cliRunningCall::marks);
}

// A call that ended meanwhile saw the mark, and waits for the second latch.
RunningCallReader::~RunningCallReader() {
  // Only a reader that found its connection found a call, but a caller's test of the connection
  // may leave the reader's view of that behind.
  if (dbc_ == nullptr || running_ == nullptr) return;
  const uintptr_t statement = reinterpret_cast<uintptr_t>(running_);
  uintptr_t seen = dbc_->running.call.load(std::memory_order_relaxed);
  if ((seen & ~cliRunningCall::marks) != statement) return;
  const uintptr_t left = statement | (seen & cliRunningCall::reachedMark) |
                         (reached_ ? cliRunningCall::reachedMark : 0);
  dbc_->running.call.compare_exchange_strong(seen, left, std::memory_order_acq_rel);
}

void CLI_miscTimeOutCall(HandleValue connection, HandleValue hStmt, uint64_t sequence) {
  RunningCallReader reader(connection);
  const cliDbc* dbc = reader.connection();
  if (dbc == nullptr || !reader.runs(hStmt)) return;
  const cliRunningCall& running = dbc->running;
  if (running.queryTimeout == 0 || running.sequence != sequence) return;
  interruptForTheCall(reader, true, Api::Cancel);
}

bool CLI_sqlCanInterrupt(const cliDbc& dbc) {
  const Flags<ConnOption> options = dbc.options.stmtOptionFlags;
  if (!options.has(ConnOption::InterruptEnabled)) return false;
  return options.has(ConnOption::InterruptDropsConnection) || !dbc.serverIs(ServerType::Derby);
}

bool CLI_sqlCanTimeOut(const cliDbc& dbc) {
  return cliGlobalCB.iQueryTimeoutInterval != 0 && CLI_sqlCanInterrupt(dbc);
}

SQLRETURN CLI_sqlInterrupt(cliDbc& dbc, cliDiagArea& diag) {
  const Flags<ConnOption> options = dbc.options.stmtOptionFlags;
  if (!options.has(ConnOption::InterruptEnabled) || !dbc.pConHandle) {
    if (isTracing()) {
      traceNote("An interrupt was attempted",
                "Interrupts were disabled ( possibly with the Interrupt=0 keyword )");
    }
    return SQL_SUCCESS;
  }
  // A server that cannot be interrupted loses the connection instead, where the settings say so.
  if (options.has(ConnOption::InterruptDropsConnection)) {
    drdaBreakWait(*dbc.pConHandle);
    return SQL_SUCCESS;
  }
  const Zrc rc = drdaInterrupt(*dbc.pConHandle);
  if (!failed(rc)) return SQL_SUCCESS;
  constexpr uint8_t communicationClass = 0x01, memoryClass = 0x0B;
  const uint8_t kind = classOf(rc) & 0x7F;
  const Msg message = rc == Zrc::NotSupported      ? Msg::CancelDeclined
                      : kind == communicationClass ? Msg::CommunicationLinkFailure
                      : kind == memoryClass        ? Msg::OutOfMemory
                                                   : Msg::UnexpectedFailure;
  CLI_errPostMsg(message, diag, unknownRow, unknownColumn, Ordering::AsPosted);
  return SQL_ERROR;
}

SQLRETURN CLI_miscCancelStmt(cliStmt& stmt, cliDiagArea* diag) noexcept {
  cliDiagArea scratch;
  scratch.pDbc = stmt.pDbcInfo;
  cliDiagArea& area = diag ? *diag : scratch;
  SQLRETURN rc = SQL_SUCCESS;
  try {
    // Values given at execution wait on the client until the last is in, so no request is
    // half-sent: the sequence and its values simply go.
    if (stmt.fNeedData) CLI_execEndDataAtExecution(stmt);
    bool closes = !stmt.pDbcInfo->pEnvInfo->fOdbc3;
    if (stmt.pDbcInfo->fCompoundOpen) {
      if (cliStmt* owner = compoundOwner(*stmt.pDbcInfo)) {
        rc = endCompound(*owner, area);
      } else {
        stmt.fCancelPending = false;
        rc = fail(area, Msg::UnexpectedFailure);
        closes = false;
      }
    }
    if (closes) {
      const SQLRETURN closed = CLI_allocFreeStmt(stmt, FreeStmt::Close, area);
      rc = failed(closed) ? closed : warn(area, Msg::CancelTreatedAsClose);
    }
  } catch (...) {
    rc = fail(area, Msg::OutOfMemory);
  }
  area.sReturnCode = rc;
  stmt.diag.lRowCount = 0;
  return rc;
}

}  // namespace zn8

using namespace zn8;

extern "C" SQLRETURN SQL_API SQLCancel(SQLHSTMT hStmt) {
  const auto arguments = [&](TraceArgs& t) { t.handle("hStmt", hStmt); };
  if (isTracing()) traceCallEntry(Api::Cancel, arguments);
  SQLRETURN rc = SQL_ERROR;
  try {
    rc = cancel(valueOf(hStmt));
  } catch (...) {
    // The cancel reports its own failures on the statement; only the latches' taking is outside.
    describeException(Api::Cancel);
  }
  if (isTracing()) traceCallExit(Api::Cancel, arguments, rc);
  return rc;
}
