// Getting a statement's result described before its IRD is read.
#include <algorithm>

#include "api/handles.h"
#include "descr/internal.h"
#include "diag/diag.h"
#include "request/request.h"

namespace zn8 {
namespace {

// An open may send a column in a simpler form than it was declared with.
bool isSimplerForm(SqlddType prepared, SqlddType opened) {
  constexpr std::pair<SqlddType, SqlddType> forms[] = {
      {SQLDD_FCMIXED, SQLDD_FCSBCS},       {SQLDD_VCMIXED, SQLDD_VCSBCS},
      {SQLDD_LVCMIXED, SQLDD_LVCSBCS},     {SQLDD_LOBCMIXED, SQLDD_LOBCSBCS},
      {SQLDD_LOBBYTES, SQLDD_LOBBLOC},     {SQLDD_LOBCSBCS, SQLDD_LOBCLOC},
      {SQLDD_LOBCDBCS, SQLDD_LOBCDBCSLOC}, {SQLDD_LOBCMIXED, SQLDD_LOBCLOC},
  };
  return isNullable(prepared) == isNullable(opened) &&
         std::ranges::count(forms, std::pair(baseType(prepared), baseType(opened))) != 0;
}

bool columnsAgree(const DDEntry& prepared, const DDEntry& opened) {
  if (prepared.type != opened.type && !isSimplerForm(prepared.type, opened.type)) return false;
  return prepared.length == opened.length ||
         isBetween(prepared.type, SQLDD_LOBBYTES, SQLDD_LOBCMIXED);
}

void dropOutdatedDescription(cliStmt& stmt) {
  if (!stmt.flDescribeState.has(DescribeState::CompareWithOpen)) return;
  stmt.flDescribeState.clear(DescribeState::CompareWithOpen);
  if (stmt.sStmtType != StmtType::Call && stmt.pDescribeDD && stmt.pResultDD &&
      !CLI_descrDescriptionsAgree(*stmt.pDescribeDD, *stmt.pResultDD))
    stmt.pDescribeDD.reset();
}

DescribeLevel levelOf(const dataDescriptor& description) {
  return std::max(description.describeLevel, DescribeLevel::Light);
}

DescribeLevel outputLevelOf(Flags<DescribeBehavior> behavior) {
  if (behavior.has(DescribeBehavior::OutputLevel3)) return DescribeLevel::Extended;
  if (behavior.has(DescribeBehavior::OutputLevel2)) return DescribeLevel::Standard;
  return behavior.has(DescribeBehavior::OutputLevel1) ? DescribeLevel::Light : DescribeLevel::None;
}

void setOutputLevel(Flags<DescribeBehavior>& behavior, DescribeLevel level) {
  behavior.clear(DescribeBehavior::OutputLevel);
  behavior.assign(DescribeBehavior::OutputLevel1, level == DescribeLevel::Light);
  behavior.assign(DescribeBehavior::OutputLevel2, level == DescribeLevel::Standard);
  behavior.assign(DescribeBehavior::OutputLevel3, level == DescribeLevel::Extended);
}

bool lacksDescription(const cliStmt& stmt, DescribeLevel level) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  if (stmt.flDescribeState.has(DescribeState::Needed)) return true;
  if (stmt.flDescribeState.has(DescribeState::Expected) && (stmt.pDescribeDD || stmt.pResultDD))
    return false;
  if (stmt.sStmtType == StmtType::Call &&
      !(dbc.pEnvInfo->sAppType == AppType::OleDb && stmt.isCursorOpen()))
    return false;
  if (!stmt.pDescribeDD) return true;
  return levelOf(*stmt.pDescribeDD) < level && dbc.can(Capability::ExtendedDescribe);
}

SQLRETURN describeIfNeeded(cliStmt& stmt, DescribeLevel level, cliDiagArea& diag) {
  cliConnectOptions& options = stmt.pDbcInfo->options;
  bool needed = lacksDescription(stmt, level);
  if (options.flDescribeBehavior.has(DescribeBehavior::OutputLevelGiven)) {
    level = outputLevelOf(options.flDescribeOutput);
    needed |=
        level != DescribeLevel::None && stmt.pDescribeDD && levelOf(*stmt.pDescribeDD) != level;
  }
  if (!needed) return SQL_SUCCESS;

  stmt.flDescribeState.set(DescribeState::Needed);
  stmt.pDescribeDD.reset();
  setOutputLevel(options.flDescribeBehavior, level);
  const SQLRETURN rc = CLI_sqlDescribe(stmt, diag);
  if (SQL_SUCCEEDED(rc)) stmt.flDescribeState.clear(DescribeState::Needed);
  return rc;
}

bool hasResult(const cliStmt& stmt) {
  const bool hasResultSet = stmt.flState.has(cliStmtState::Executed) && stmt.isCursorOpen();
  switch (stmt.sStmtType) {
    case StmtType::Select:
    case StmtType::ClientResultSet: return true;
    case StmtType::Call: return hasResultSet;
    case StmtType::AnonymousBlock:
      return hasResultSet && stmt.pDbcInfo->can(Capability::AnonBlockAsCall);
    default: return false;
  }
}

}  // namespace

bool CLI_descrDescriptionsAgree(const dataDescriptor& prepared, const dataDescriptor& opened) {
  return std::ranges::equal(prepared.entries, opened.entries, columnsAgree);
}

SQLRETURN describeResult(cliDescriptor& ird, DescribeLevel level, cliDiagArea& diag) {
  using enum cliStmtState;
  cliStmt& stmt = *ird.pStmt;
  if (!stmt.flState.any({Prepared, DefPrep, Executed}))
    return fail(diag, Msg::StatementNotPrepared);
  if (!hasResult(stmt) && (stmt.flState.has(Executed) || !stmt.flState.has(DefPrep))) {
    ird.sCount = 0;
    return SQL_NO_DATA;
  }
  if (stmt.stmtOptions.fReturnUserDefinedTypes) level = std::max(level, DescribeLevel::Standard);
  dropOutdatedDescription(stmt);
  // A result that was built on the client has nothing on the server to describe.
  if (stmt.sStmtType == StmtType::ClientResultSet) return SQL_SUCCESS;
  return describeIfNeeded(stmt, level, diag);
}

const dataDescriptor* resultDescription(const cliDescriptor& ird) {
  if (ird.pNestedDD) return ird.pNestedDD.get();
  if (!ird.pStmt) return nullptr;
  return (ird.pStmt->pDescribeDD ? ird.pStmt->pDescribeDD : ird.pStmt->pResultDD).get();
}

}  // namespace zn8
