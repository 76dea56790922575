// The frame of a request, and the queue of the replies that are expected.
#include <utility>

#include "blocks/text.h"
#include "callback/output.h"
#include "callback/parameter_values.h"
#include "csm/csm.h"
#include "platform/sqlcode.h"
#include "request/internal.h"
#include "request/upcalls.h"

namespace zn8 {

RequestUpcalls requestUpcalls;

namespace {

constexpr std::string_view flushModule = "SQLCLISU";

constexpr zn8UCcallbackFps driverCallbacks{
    .input = CLI_callbDrdaInput,
    .inputLob = CLI_callbDrdaInputLob,
    .arrayInputParameterWise = CLI_callbDrdaParamWiseArrayInput,
    .executeBindOut = CLI_sqlKeepExecuteOutput,
    .executeBindOutLob = CLI_sqlKeepExecuteOutputLob,
    .appBindOut = CLI_callbDrdaOutput,
    .appBindOutLob = CLI_callbDrdaOutputLob,
    .complete = CLI_sqlCompleteCallback,
    .completeArray = CLI_sqlCompleteArrayInputCallback,
    .openCursor = csmInitCursor,
    .cursorInPlace = csmCursorInPlace,
    .openCursorInPlace = csmInitCursorInPlace,
    .storeQueryBlock = csmReceiveQueryData,
    .storeLobValue = csmStoreLobData,
};

// A request that a cancel or the query time-out came before never went, and is reported as one
// that the server stopped.
bool cancelledByApplication(const cliDbc& dbc) {
  const cliStmt* stmt = dbc.pCurrentStmt;
  return stmt && stmt->fCancelPending && !stmt->fTimedOut;
}

// Makes sure that a code of the protocol layer which no reply has explained is reported.
void postFailure(cliDbc& dbc, Zrc rc, std::string_view module, StmtType kind) {
  if (dbc.flReplyStatus.has(ReplyStatus::Error)) return;
  if (rc == Zrc::NoMemory || rc == Zrc::NotSupported) {
    fail(requestDiag(dbc), rc == Zrc::NoMemory ? Msg::OutOfMemory : Msg::NotCapable);
  } else {
    if (dbc.sqlcaConn.sqlcode >= 0) sqlzRcToSqlca(dbc.sqlcaConn, module, rc);
    postSqlca(dbc, dbc.sqlcaConn, {.kind = kind, .cancelled = cancelledByApplication(dbc)});
  }
  if (!isWarning(rc)) dbc.flReplyStatus.set(ReplyStatus::Error);
}

void followConnectionLoss(cliDbc& dbc) {
  if (!dbc.pConHandle->replyInfo.has(ReplyInfo::ConnectionLost)) return;
  CLI_sqlTerminateReply(dbc, requestDiag(dbc));
  dbc.flReplyStatus.set(ReplyStatus::Error);
}

void clearRequestFields(zn8UCinterface& uci) {
  uci.request = uci.request & RequestFlag::Chain;
  uci.section = nullptr;
  uci.statementText = uci.procedureName = uci.programId = {};
  uci.statementPage = 0;
  uci.inputDD = nullptr;
  uci.replyDD = nullptr;
  uci.describeInput = uci.describeOutput = DescribeLevel::None;
  uci.rowLimit = allRows;
  uci.resultSetAttributes.clear();
  uci.pCsrMgrCB = nullptr;
}

}  // namespace

void setSentText(zn8UCinterface& uci, const cliStmt& stmt, bool runDynamically) {
  const bool original = runDynamically && !stmt.pszOrigSqlStmt.empty();
  const bool replaced = !stmt.pszReplacementSql.empty();
  uci.statementText = replaced   ? stmt.pszReplacementSql
                      : original ? stmt.pszOrigSqlStmt
                                 : stmt.pszSqlStmt;
  // A replacement comes from the capture in the application's page.
  uci.statementPage = uint16_t(replaced ? stmt.pDbcInfo->cpLocalChar : sqlTextPage(stmt));
}

void CLI_sqlInstallInterface(cliDbc& dbc) {
  zn8UCinterface& uci = *dbc.pConHandle;
  uci.owner = &dbc;
  uci.callbacks = &driverCallbacks;
  uci.pSqlca = &dbc.sqlcaConn;
  dbc.replyQueue.reset();
  if (dbc.csmBufferSize != 0) csmSetBufferSize(uci, dbc.csmBufferSize);
}

Request::Request(cliDbc& dbc, cliDiagArea& diag, cliStmt* stmt)
    : dbc_(dbc),
      diag_(diag),
      stmt_(stmt),
      outerDiag_(std::exchange(dbc.pRequestDiag, &diag)),
      outerStmt_(std::exchange(dbc.pCurrentStmt, stmt)),
      firstEntry_(dbc.replyQueue.entries().size()) {
  dbc.sqlcaConn = emptySqlca();
  // The result is of this request's replies: a status that no request collected passes for none.
  dbc.flReplyStatus.clear();
  uci().pSqlca = &dbc.sqlcaConn;
  uci().replyInfo.clear();
  uci().section = stmt ? &stmt->sectionId : nullptr;
  uci().pCsrMgrCB = stmt ? stmt->pCCB : nullptr;
  if (stmt) uci().programId = stmt->pszProgramIdText;
  // A refused prepare speaks for the replies of its own exchange only.
  if (stmt) stmt->fPrepareRefused = false;
}

// A request that its caller reads to the end itself, as SQLGetData reads the pieces of a value that
// the server keeps, still leaves a lost connection marked lost.
Request::~Request() {
  if (completed_) return;
  withdrawEntries();
  followConnectionLoss(dbc_);
  complete();
}

void Request::expect(cliReplyKind kind) { dbc_.replyQueue.append(stmt_, kind); }

void Request::endUnitOfWork() {
  dbc_.replyQueue.append(nullptr, cliReplyKind::EndUnitOfWork);
  uci().request.set(RequestFlag::EndUnitOfWork);
  dbc_.fTxnEnded = true;
}

void Request::endChainUnless(Flags<ChainReason> reasons) {
  if (!dbc_.replyQueue.chainReasons().any(reasons)) uci().request.clear(RequestFlag::Chain);
}

SQLRETURN Request::finish(Zrc rc, std::string_view module, StmtType kind) {
  if (isEndOfData(rc)) {
    dbc_.flReplyStatus.set(ReplyStatus::NoData);
  } else if (failed(rc) && rc != Zrc::NeedData) {
    withdrawEntries();
    postFailure(dbc_, rc, module, kind);
  }
  followConnectionLoss(dbc_);
  if (rc != Zrc::NeedData && !uci().request.has(RequestFlag::Chain)) CLI_sqlFlushRequests(dbc_);

  const SQLRETURN result = rc == Zrc::NeedData ? SQLRETURN{SQL_NEED_DATA} : replyResult(dbc_);
  complete();
  if (!std::exchange(dbc_.fRestartSavepoint, false) || !dbc_.isConnected()) return result;
  return worse(result, CLI_csiRestartSavepoint(dbc_, Savepoint::Set, diag_));
}

ClientWork::ClientWork(cliDbc& dbc) : dbc_(dbc) {
  dbc.sqlcaConn = emptySqlca();
  uci().pSqlca = &dbc.sqlcaConn;
}

ClientWork::~ClientWork() {
  dbc_.sqlcaConn = emptySqlca();
  dbc_.flReplyStatus.clear();
}

// A request that could not be built gets no replies.
void Request::withdrawEntries() noexcept {
  cliReplyQueue& queue = dbc_.replyQueue;
  queue.truncate(std::max(firstEntry_, queue.nextReply()));
}

// A fetch goes at once, even while a chain holds other requests, or needs no exchange at all: once
// it is done its entry waits for nothing, and the replies to the held requests, which stand behind
// it in the queue, must not be taken for its own.
void Request::forgetFetchEntries() noexcept {
  cliReplyQueue& queue = dbc_.replyQueue;
  for (size_t index = queue.entries().size(); index-- > firstEntry_;) {
    if (queue.entries()[index].ulKind == cliReplyKind::Fetch) queue.erase(index);
  }
}

void Request::complete() noexcept {
  completed_ = true;
  dbc_.pRequestDiag = outerDiag_;
  dbc_.pCurrentStmt = outerStmt_;

  clearRequestFields(uci());
  dbc_.sqlcaConn = emptySqlca();
  dbc_.flReplyStatus.clear();
  if (uci().request.has(RequestFlag::Chain)) return forgetFetchEntries();
  dbc_.fCompletionSeen = true;
  if (!dbc_.replyQueue.isWaiting()) dbc_.replyQueue.reset();
  uci().replyInfo.clear();
  CLI_sqlFreePendingStmts(dbc_);
}

void CLI_sqlOpenChain(cliDbc& dbc, ChainReason reason) {
  dbc.pConHandle->request.set(RequestFlag::Chain);
  dbc.replyQueue.holdFor(reason);
}

void CLI_sqlFlushRequests(cliDbc& dbc) {
  // The requests behind these replies have been sent, or never will be.
  constexpr Flags<cliReplyKind> neverQueued{cliReplyKind::Fetch, cliReplyKind::Commit,
                                            cliReplyKind::Rollback, cliReplyKind::EndUnitOfWork};
  cliReplyQueue& queue = dbc.replyQueue;
  if (dbc.pConHandle) {
    dbc.pConHandle->request.clear({RequestFlag::Chain, RequestFlag::EndUnitOfWork});
    if (queue.isWaiting() && !neverQueued.has(queue.next().ulKind)) {
      const Zrc rc = drdaFlush(*dbc.pConHandle);
      if (failed(rc)) postFailure(dbc, rc, flushModule, StmtType::Undefined);
      followConnectionLoss(dbc);
    }
  }
  queue.reset();
}

// They are the driver's own, and hold no cursor, so the server need not hear of it.
void CLI_sqlFreePendingStmts(cliDbc& dbc) noexcept {
  for (cliStmt* stmt : std::exchange(dbc.pPendingFreeStmts, {})) {
    requestUpcalls.freeStatement(*stmt, FreeStmt::DropLocally, dbc.diag);
  }
}

SQLRETURN replyResult(const cliDbc& dbc) {
  const Flags<ReplyStatus> status = dbc.flReplyStatus;
  if (status.has(ReplyStatus::Error)) return SQL_ERROR;
  if (status.has(ReplyStatus::Warning) && !dbc.fIgnoreWarnings) return SQL_SUCCESS_WITH_INFO;
  if (status.has(ReplyStatus::StillExecuting)) return SQL_STILL_EXECUTING;
  return status.has(ReplyStatus::NoData) ? SQL_NO_DATA : SQL_SUCCESS;
}

}  // namespace zn8
