// BEGIN COMPOUND and END COMPOUND: the statements between them are queued in the connection's
// chain and travel as one block, atomic or not, which its end sends.
#include <cstring>
#include <optional>

#include "request/internal.h"

namespace zn8 {
namespace {

constexpr std::string_view compoundModule = "SQLCLICO";

bool isAtomic(StmtType type) {
  return type == StmtType::BeginCompoundAtomic || type == StmtType::BeginCompoundAtomicStop;
}

// The members of an atomic block must be prepared before it begins.
SQLRETURN prepareDeferredStatements(cliDbc& dbc, cliDiagArea& diag) {
  for (const auto& stmt : dbc.stmtSlots) {
    if (!stmt || !stmt->flState.has(cliStmtState::DefPrep)) continue;
    if (const SQLRETURN rc = CLI_sqlPrepare(*stmt, diag); rc != SQL_SUCCESS) return rc;
  }
  return SQL_SUCCESS;
}

SQLRETURN beginAtomic(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (const SQLRETURN rc = prepareDeferredStatements(dbc, diag); rc != SQL_SUCCESS) return rc;
  Request request(dbc, diag, &stmt);
  CLI_sqlOpenChain(dbc, ChainReason::Compound);
  const Zrc rc = drdaBeginAtomic(request.uci());
  if (failed(rc)) {
    dbc.replyQueue.release(ChainReason::Compound);
    request.uci().request.clear(RequestFlag::Chain);
    return request.finish(rc, compoundModule, stmt.sStmtType);
  }
  return SQL_SUCCESS;
}

bool stopsAfterMembers(StmtType type) {
  return type == StmtType::BeginCompoundAtomicStop || type == StmtType::BeginCompoundNotAtomicStop;
}

template <class Integer>
int64_t integerAt(const void* data) {
  Integer value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

// STOP AFTER: the number of members comes from the first parameter, a 16- or 32-bit integer that
// is neither NULL nor negative. With none bound the block has no limit.
std::optional<Msg> readMemberLimit(const cliStmt& stmt, int32_t& limit) {
  const cliDescriptor& apd = *stmt.pAPD;
  if (apd.sCount < 1) return std::nullopt;
  if (apd.sCount > 1) return Msg::WrongParameterCount;
  const cliAppDescRecord& record = apd.app[1];
  const BoundValue value = apd.addressesOf(record, 0);
  SQLLEN indicator = 0;
  if (value.indicator) std::memcpy(&indicator, value.indicator, sizeof indicator);
  if (!value.data || indicator == SQL_NULL_DATA) return Msg::ErrorInAssignment;
  int64_t number = 0;
  switch (record.CType) {
    case CType::Short: number = integerAt<int16_t>(value.data); break;
    case CType::UShort: number = integerAt<uint16_t>(value.data); break;
    case CType::Long: number = integerAt<int32_t>(value.data); break;
    case CType::ULong: number = integerAt<uint32_t>(value.data); break;
    default: return Msg::InvalidCType;
  }
  if (number < 0 || number > INT32_MAX) return Msg::ErrorInAssignment;
  limit = int32_t(number);
  return std::nullopt;
}

}  // namespace

SQLRETURN CLI_sqlBeginCompound(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (!dbc.can(Capability::CompoundSql)) return fail(diag, Msg::NotCapable);
  cliCompoundBlock block;
  if (stopsAfterMembers(stmt.sStmtType)) {
    if (const auto refused = readMemberLimit(stmt, block.statementLimit))
      return fail(diag, *refused);
  }
  block.fAtomic = isAtomic(stmt.sStmtType);
  if (block.fAtomic) {
    if (const SQLRETURN rc = beginAtomic(stmt, diag); rc != SQL_SUCCESS) return rc;
  } else {
    const bool protects =
        dbc.can(Capability::CompoundSql2) && !dbc.patchFlags2.has(Patch2Extra::NoCompoundSavepoint);
    if (protects) {
      if (const SQLRETURN rc = CLI_csiRestartSavepoint(dbc, Savepoint::Set, diag); failed(rc)) {
        return rc;
      }
    }
    block.fReleaseSavepoint = protects;
    CLI_sqlOpenChain(dbc, ChainReason::Compound);
  }
  block.pOwner = &stmt;
  dbc.compoundBlock = block;
  dbc.fCompoundOpen = true;
  stmt.flState.set(cliStmtState::Executed);
  return SQL_SUCCESS;
}

bool CLI_sqlCountCompoundMember(cliDbc& dbc) {
  if (!dbc.fCompoundOpen) return true;
  cliCompoundBlock& block = dbc.compoundBlock;
  if (block.statementLimit >= 1 && block.statementsIssued == block.statementLimit) return false;
  ++block.statementsIssued;
  return true;
}

SQLRETURN CLI_sqlEndCompound(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (!dbc.can(Capability::CompoundSql)) return fail(diag, Msg::NotCapable);
  cliCompoundBlock& block = dbc.compoundBlock;
  if (!dbc.fCompoundOpen || block.pOwner != &stmt) return fail(diag, Msg::FunctionSequenceError);
  // The unit of work ends with the block when it says so, or under autocommit; the savepoint
  // then goes with it.
  const bool commits =
      stmt.sStmtType == StmtType::EndCompoundCommit || (stmt.fAppStmt && dbc.options.fAutoCommit);
  const bool release = block.fReleaseSavepoint && !commits;
  if (block.fAtomic) dbc.replyQueue.append(&stmt, cliReplyKind::Execute);
  dbc.replyQueue.release(ChainReason::Compound);
  SQLRETURN rc = CLI_sqlSendChain(dbc, commits, diag);
  dbc.fCompoundOpen = false;
  stmt.iRowCount = int64_t(block.rowsAffected);
  block = {};
  if (SQL_SUCCEEDED(rc)) stmt.flState.set(cliStmtState::Executed);
  if (release && !failed(rc)) rc = worse(rc, CLI_csiReleaseSavepoint(dbc, diag));
  return rc;
}

}  // namespace zn8
