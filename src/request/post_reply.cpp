// Turns a reply's SQLCA into diagnostic records and reply status bits.
#include <algorithm>

#include "api/util.h"
#include "request/internal.h"

namespace zn8 {
namespace {

constexpr size_t wholeTableFlag = 4;       // among the warning flags
constexpr size_t deferredPrepareMark = 7;  // in `sqlcaid`

void noteOutcome(cliDbc& dbc, SQLRETURN rc) {
  if (rc == SQL_SUCCESS_WITH_INFO) dbc.flReplyStatus.set(ReplyStatus::Warning);
  if (rc == SQL_NO_DATA) dbc.flReplyStatus.set(ReplyStatus::NoData);
  if (failed(rc)) dbc.flReplyStatus.set(ReplyStatus::Error);
}

StmtType operationOf(cliReplyKind kind) {
  if (kind == cliReplyKind::Commit || kind == cliReplyKind::EndUnitOfWork) return StmtType::Commit;
  return kind == cliReplyKind::Rollback ? StmtType::Rollback : StmtType::Undefined;
}

// On a query this flag only describes the cursor.
void dropCursorWarning(Reply& reply) {
  const StmtType type = reply.stmt->sStmtType;
  if (!reply.is({cliReplyKind::Prepare, cliReplyKind::Open}) || reply.ca.sqlcode != 0 ||
      (type != StmtType::Select && type != StmtType::SelectForUpdate)) {
    return;
  }
  const std::span<char> flags(reply.ca.sqlwarn);
  flags[wholeTableFlag] = ' ';
  if (std::ranges::all_of(flags.subspan(1), [](char flag) { return flag == ' '; })) flags[0] = ' ';
}

// Which of the chain's or the compound statement's executions the reply belongs to.
int64_t rowNumberOf(Reply& reply) {
  cliDbc& dbc = reply.dbc;
  const bool execution = reply.kind == cliReplyKind::Execute;
  int64_t row = SQL_NO_ROW_NUMBER;
  if (execution && reply.stmt->fRowNumberDiag) {
    const bool grouped = dbc.pChainStmt || dbc.fCompoundOpen;
    if (grouped && !reply.counted) ++dbc.iChainSuccessCount;
    row = grouped ? dbc.iChainSuccessCount : 1;
  }
  if (dbc.fCompoundOpen) {
    if (dbc.pEnvInfo->sAppType == AppType::AdoNet) row = dbc.compoundBlock.replies;
    if (execution) ++dbc.compoundBlock.replies;
  }
  return row;
}

// The prepare went with the execute, and failed: the next execution has to repeat it.
void undoDeferredPrepare(Reply& reply) {
  Flags<cliStmtState>& state = reply.stmt->flState;
  if (reply.kind != cliReplyKind::Prepare || !state.has(cliStmtState::Executed)) return;
  reply.ca.sqlcaid[deferredPrepareMark] = 'P';
  state.clear({cliStmtState::Prepared, cliStmtState::Executed});
  state.set(cliStmtState::DefPrep);
}

bool isOfNoInterest(const Reply& reply) {
  cliDbc& dbc = reply.dbc;
  const int32_t sqlcode = reply.ca.sqlcode;
  if (reply.kind == cliReplyKind::Release &&
      (sqlcode == Sqlcode::cursorNotPrepared || sqlcode == Sqlcode::cursorNotOpen)) {
    return true;
  }
  if (sqlcode == Sqlcode::cursorNotOpen && cliGlobalCB.fMultiConnect) return true;
  const bool afterRefusedPrepare =
      reply.stmt && reply.stmt->fPrepareRefused && reply.kind != cliReplyKind::Prepare;
  if (!dbc.flReplyStatus.has(ReplyStatus::Error) && !afterRefusedPrepare) return false;

  // After an error, only executions that stand by themselves have more to say.
  const bool consequence = sqlcode == Sqlcode::cursorNotPrepared ||
                           sqlcode == Sqlcode::statementNotPrepared ||
                           sqlcode == Sqlcode::implicitPrepareFailed;
  return !(dbc.fCompoundOpen || dbc.pChainStmt) ||
         (consequence && !requestDiag(dbc).records.empty());
}

void postElements(cliDbc& dbc, const zn8UCdiagnosticsInfo& info, ServerErrorContext context) {
  context.row = SQL_NO_ROW_NUMBER;
  for (size_t index = 0; index < info.elements.size(); ++index) {
    const SQLRETURN rc = CLI_errPostServerError(info, index, requestDiag(dbc), context);
    noteOutcome(dbc, info.elements[index].sqlcode == Sqlcode::noData ? SQLRETURN{SQL_NO_DATA} : rc);
  }
  Flags<ReplyStatus>& status = dbc.flReplyStatus;
  if (status.any({ReplyStatus::Error, ReplyStatus::NoData})) status.clear(ReplyStatus::Warning);
  if (status.has(ReplyStatus::Error)) status.clear(ReplyStatus::NoData);
}

}  // namespace

void postSqlca(cliDbc& dbc, sqlca& ca, ServerErrorContext context) {
  cliDiagArea& diag = requestDiag(dbc);
  const size_t before = diag.records.size();
  SQLRETURN rc = SQL_SUCCESS;
  if (ca.sqlcode != Sqlcode::success) {
    CLI_utlRemapSqlcode(ca);
    rc = CLI_errPostServerError(ca, diag, context);
  }
  if (ca.sqlcode == Sqlcode::noData) {
    rc = SQL_NO_DATA;
  } else if (rc == SQL_SUCCESS && diag.records.size() == before) {
    rc = CLI_utlPostSqlwarnDiags(ca, diag, context);
  }
  noteOutcome(dbc, rc);
}

void postReply(Reply& reply) {
  if (!reply.stmt) {
    if (reply.ca.sqlcode == Sqlcode::success) return;
    return postSqlca(reply.dbc, reply.ca,
                     {.kind = operationOf(reply.kind), .row = SQL_NO_ROW_NUMBER});
  }

  cliStmt& stmt = *reply.stmt;
  dropCursorWarning(reply);
  const ServerErrorContext context{.kind = stmt.sStmtType,
                                   .row = rowNumberOf(reply),
                                   .cancelled = stmt.fCancelPending && !stmt.fTimedOut};
  if (reply.ca.sqlcode < 0) undoDeferredPrepare(reply);
  if (isOfNoInterest(reply)) return;

  const auto& info = reply.uci.diagnostics;
  if (info && !info->elements.empty()) {
    postElements(reply.dbc, *info, context);
    // The conditions may leave out the error that the SQLCA reports.
    if (reply.ca.sqlcode >= 0 || reply.dbc.flReplyStatus.has(ReplyStatus::Error)) return;
  }
  postSqlca(reply.dbc, reply.ca, context);
}

}  // namespace zn8
