// Opening a query's cursor, and closing it.
#include <algorithm>

#include "csm/csm.h"
#include "request/internal.h"
#include "request/statement.h"
#include "request/upcalls.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr std::string_view openModule = "SQLCLIOQ";
constexpr std::string_view closeModule = "SQLCLICQ";

constexpr int32_t droppedCursor[] = {Sqlcode::cursorNotDeclared, Sqlcode::cursorNotPrepared};

// A cursor that the server no longer knows is closed all the same. Whether anything else failed.
bool forgetCursorGone(cliDiagArea& area) {
  const auto gone = [](const auto& record) {
    const int32_t sqlcode = nativeErrorOf(record);
    return sqlcode == Sqlcode::cursorNotOpen || sqlcode == Sqlcode::cursorNotPrepared;
  };
  const size_t before = area.records.size();
  for (size_t index = area.records.size(); index-- > 0;) {
    if (gone(area.records[index])) CLI_errDeleteRecord(area, index);
  }
  return area.records.size() < before &&
         std::ranges::none_of(area.records,
                              [&](const auto& record) { return nativeErrorOf(record) < 0; });
}

// Rows read under repeatable read stay locked as they are read, so reading ahead would lock rows
// that the application never reached; a cursor meant for changes locks the row it stands on.
bool mayReadAhead(const cliStmt& stmt) {
  const int32_t level = stmt.stmtOptions.fTxnIsolation;
  return level != SQL_TXN_REPEATABLE_READ && level != SQL_TXN_SERIALIZABLE && !stmt.fForUpdate;
}

Flags<CursorAttr> openAttributesOf(const cliStmt& stmt) {
  Flags<CursorAttr> attributes = requestedCursorAttributes(stmt);
  attributes.assign(CursorAttr::ProgressiveLobs,
                    stmt.stmtOptions.fLobCacheAllowed &&
                        stmt.pDbcInfo->pConHandle->server.has(ServerFeature::Lobs));
  attributes.assign(CursorAttr::LobOverrides, CLI_sqlMayFetchLocators(stmt, attributes));
  // Overrides don't keep a cursor from being read ahead: the fetch reads ahead only a result
  // without LOB columns, for which none is asked.
  attributes.assign(CursorAttr::ReadAhead, mayReadAhead(stmt));
  return attributes;
}

int64_t rowLimitOf(const cliStmt& stmt, Flags<CursorAttr> attributes) {
  if (attributes.has(CursorAttr::Scrollable)) return 0;
  const int32_t block = stmt.stmtOptions.iBlockForNRows;
  return block > 0 ? block : allRows;
}

// A held cursor is closed at once when all its rows came with the open, so that it holds nothing.
SQLRETURN closeIfAllReceived(cliStmt& stmt, Request& request, Flags<CursorAttr> requested) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  if (!dbc.patchFlags.has(Patch2::CloseIfEndReceived) || dbc.can(Capability::ImplicitClose) ||
      !requested.has(CursorAttr::WithHold) || !stmt.pCCB || csmIsCursorClosed(stmt.pCCB)) {
    return SQL_SUCCESS;
  }
  cliReplyQueue& queue = stmt.pDbcInfo->replyQueue;
  const size_t entries = queue.entries().size();
  request.expect(cliReplyKind::Close);
  const Zrc rc = csmCloseIfEndReceived(request.uci(), *stmt.pCCB, requested);
  if (!csmIsCursorClosed(stmt.pCCB)) queue.truncate(entries);
  return failed(rc) ? fail(requestDiag(*stmt.pDbcInfo), rc) : SQL_SUCCESS;
}

// A cursor whose rows have all arrived holds nothing at the server that its unit of work does not,
// so without autocommit its close can wait for the connection's next exchange and ride in it.
void holdForNextExchange(cliDbc& dbc) {
  if (dbc.replyQueue.chainReasons().any({ChainReason::Application, ChainReason::Compound})) return;
  CLI_sqlOpenChain(dbc, ChainReason::ImplicitClose);
}

SQLRETURN open(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (const SQLRETURN rc = CLI_sqlBringOptimizationUpToDate(stmt, diag); failed(rc)) return rc;
  if (const SQLRETURN rc = CLI_sqlBuildInputDD(stmt, diag); failed(rc)) return rc;

  Request request(dbc, diag, &stmt);
  zn8UCinterface& uci = request.uci();
  const Flags<CursorAttr> attributes = openAttributesOf(stmt);
  uci.inputDD = stmt.iNumParams > 0 ? stmt.pInputDD.get() : nullptr;
  uci.rowLimit = rowLimitOf(stmt, attributes);
  uci.pCsrMgrCB = nullptr;
  // SQLMoreResults opens the query again for a later parameter set.
  stmt.iParamSetCounter = std::max<int64_t>(stmt.iParamSetPos, 1);
  request.expect(cliReplyKind::Open);
  request.endChainUnless(
      {ChainReason::Application, ChainReason::Compound, ChainReason::SessionSettings});
  stmt.flState.set(cliStmtState::Executed);
  const Zrc rc = csmOpenQuery(uci, attributes);
  if (!failed(rc) && !uci.request.has(RequestFlag::Chain) &&
      !dbc.flReplyStatus.has(ReplyStatus::Error)) {
    closeIfAllReceived(stmt, request, attributes);
  }
  return request.finish(rc, openModule, stmt.sStmtType);
}

// Whether the unit of work of the driver's own CALL ended after the last of its rows.
bool rowsCommittedWithCall(cliStmt& stmt) {
  using enum cliStmt::CallCommit;
  if (stmt.callCommit != IfRowsEnded) return stmt.callCommit == AfterRows;
  // The rows that the cursor holds are those of the call's reply, less those read, while it has
  // received no buffer since; one received means that their end was not among them.
  const CCB* ccb = stmt.pCCB;
  const bool ended = ccb && ccb == stmt.pCallCCB && stmt.pDbcInfo->pConHandle &&
                     ccb->receivedData.nextNumber() == stmt.iCallNextBuffer &&
                     csmEndOfDataReceived(*stmt.pDbcInfo->pConHandle, *ccb);
  stmt.callCommit = ended ? AfterRows : None;
  return ended;
}

// Under autocommit the close of a cursor ends its unit of work, unless that ended with the open
// after the last rows had come.
bool owesCommit(cliStmt& stmt) {
  return stmt.pDbcInfo->options.fAutoCommit && !(stmt.fOwnCall && rowsCommittedWithCall(stmt));
}

// A close that waits for the connection's next exchange and is written alone sends nothing and
// reads no reply now: it goes into the queue without a request's scope, and its reply is read with
// the next request's. Whether it was held so; `rc` is its outcome.
bool holdAlone(cliStmt& stmt, cliDiagArea& area, SQLRETURN& rc) {
  cliDbc& dbc = *stmt.pDbcInfo;
  zn8UCinterface& uci = *dbc.pConHandle;
  CCB& ccb = *stmt.pCCB;
  if (owesCommit(stmt) || csmIsCursorClosed(&ccb) || !csmEndOfDataReceived(uci, ccb)) return false;
  holdForNextExchange(dbc);
  if (!uci.request.has(RequestFlag::Chain) || !drdaClosesAlone(uci)) return false;
  // As a request's scope begins: a refused prepare speaks for the replies of its own exchange.
  stmt.fPrepareRefused = false;
  cliReplyQueue& queue = dbc.replyQueue;
  const size_t entries = queue.entries().size();
  queue.append(&stmt, cliReplyKind::Close);
  uci.pCsrMgrCB = &ccb;
  Zrc closed = Zrc::Ok;
  try {
    closed = csmQueueCloseAndFreeCursor(uci);
  } catch (...) {
    queue.truncate(entries);
    uci.pCsrMgrCB = nullptr;
    throw;
  }
  uci.pCsrMgrCB = nullptr;
  rc = SQL_SUCCESS;
  // What the protocol layer refused is reported as the request's scope reports it.
  if (closed != Zrc::Ok) rc = Request(dbc, area, &stmt).finish(closed, closeModule, stmt.sStmtType);
  return true;
}

// The close of an open cursor at the server, its records in `area`, which holds none of the
// call's before it.
SQLRETURN closeOnServer(cliStmt& stmt, cliDiagArea& area) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (SQLRETURN held = SQL_SUCCESS; holdAlone(stmt, area, held)) return held;
  Request request(dbc, area, &stmt);
  zn8UCinterface& uci = request.uci();
  uci.pCsrMgrCB = stmt.pCCB;
  if (!csmIsCursorClosed(stmt.pCCB)) {
    request.expect(cliReplyKind::Close);
    if (owesCommit(stmt)) {
      if (stmt.fAppStmt && !dbc.flPatch1.has(Patch1::NoCommitOnClose)) request.endUnitOfWork();
    } else if (csmEndOfDataReceived(uci, *stmt.pCCB)) {
      holdForNextExchange(dbc);
    }
  }
  request.endChainUnless(
      {ChainReason::Application, ChainReason::Compound, ChainReason::ImplicitClose});
  const SQLRETURN rc = request.finish(csmCloseAndFreeCursor(uci), closeModule, stmt.sStmtType);
  return rc == SQL_ERROR && forgetCursorGone(area) ? SQL_SUCCESS : rc;
}

}  // namespace

SQLRETURN CLI_sqlOpenQuery(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (!dbc.pConHandle) return fail(diag, Msg::ConnectionClosed);

  const SQLRETURN rc = CLI_sqlRepeatIfDropped(stmt, diag, droppedCursor,
                                              [&](cliDiagArea& area) { return open(stmt, area); });
  if (!failed(rc)) recordInCaptures(stmt, CaptureStage::Execute);
  return rc;
}

SQLRETURN CLI_sqlCloseQuery(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  const bool closed = stmt.isCursorOpen();
  SQLRETURN rc = SQL_SUCCESS;
  if (stmt.isCursorOpen() && stmt.pCCB && dbc.pConHandle) {
    // The close's own records stand apart from those that the call has already, in an area of
    // their own unless there are none yet.
    if (diag.records.empty()) {
      rc = closeOnServer(stmt, diag);
    } else {
      cliDiagArea area = scratchArea(diag);
      rc = closeOnServer(stmt, area);
      CLI_errMergeDiags(diag, area);
    }
  }
  // Whatever the server answered, the cursor is gone.
  if (stmt.pCCB && dbc.pConHandle) csmFreeCCB(*dbc.pConHandle, *stmt.pCCB);
  stmt.flCursor.clear();
  stmt.sLastFetch = FetchKind::None;
  stmt.highestRowDelivered = 0;
  if (leavesReadingState(stmt)) requestUpcalls.releaseGetData(stmt);
  if (closed && stmt.fAppStmt && requestUpcalls.monitorActive(dbc))
    requestUpcalls.cursorClosed(stmt, diag.iApiFunction);
  return rc;
}

void CLI_sqlForgetEndedCursor(cliStmt& stmt) noexcept {
  if (!stmt.isCursorOpen() && leavesReadingState(stmt)) requestUpcalls.releaseGetData(stmt);
}

}  // namespace zn8
