// Getting a statement's result described before its IRD is read.
#include <algorithm>

#include "blocks/handles.h"
#include "descr/internal.h"
#include "diag/diag.h"
#include "request/request.h"

namespace zn8 {
namespace {

// Makes sure that a statement's result is described in enough detail before its IRD is read, and
// finds that description. describeResult turns away unprepared statements, answers no data where
// there is no result, and leaves the rest to describeIfNeeded, which asks for a new description
// only if the present one is missing or unsuitable. The Needed flag on the statement carries a
// failed attempt over to the next call. resultDescription only reads what is there.
DescribeLevel levelOf(const dataDescriptor& description) {
  return std::max(description.describeLevel, DescribeLevel::Light);
}

DescribeLevel outputLevelOf(Flags<DescribeBehavior> behavior) {
  if (behavior.has(DescribeBehavior::OutputLevel3)) return DescribeLevel::Extended;
  if (behavior.has(DescribeBehavior::OutputLevel2)) return DescribeLevel::Standard;
  return behavior.has(DescribeBehavior::OutputLevel1) ? DescribeLevel::Light : DescribeLevel::None;
}

// Leaves at most one level flag set, and none for DescribeLevel::None or a value outside the
// three.
void setOutputLevel(Flags<DescribeBehavior>& behavior, DescribeLevel level) {
  behavior.clear(DescribeBehavior::OutputLevel);
  behavior.assign(DescribeBehavior::OutputLevel1, level == DescribeLevel::Light);
  behavior.assign(DescribeBehavior::OutputLevel2, level == DescribeLevel::Standard);
  behavior.assign(DescribeBehavior::OutputLevel3, level == DescribeLevel::Extended);
}

bool lacksDescription(const cliStmt& stmt, DescribeLevel level) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  if (stmt.flDescribeState.has(DescribeState::Needed)) return true;
  // When a description is expected, either one at hand will do, whatever its level.
  if (stmt.flDescribeState.has(DescribeState::Expected) && (stmt.pDescribeDD || stmt.pResultDD))
    return false;
  if (stmt.sStmtType == StmtType::Call &&
      !(dbc.pEnvInfo->sAppType == AppType::OleDb && stmt.isCursorOpen()))
    return false;
  if (!stmt.pDescribeDD) return true;
  // A higher level is worth another describe only if the server can give one.
  return levelOf(*stmt.pDescribeDD) < level && dbc.can(Capability::ExtendedDescribe);
}

SQLRETURN describeIfNeeded(cliStmt& stmt, DescribeLevel level, cliDiagArea& diag) {
  cliConnectOptions& options = stmt.pDbcInfo->options;
  bool needed = lacksDescription(stmt, level);
  // A configured level replaces the caller's. Any difference then forces a new describe, even from
  // a higher level to a lower one; None forces nothing by itself.
  if (options.flDescribeBehavior.has(DescribeBehavior::OutputLevelGiven)) {
    level = outputLevelOf(options.flDescribeOutput);
    needed |=
        level != DescribeLevel::None && stmt.pDescribeDD && levelOf(*stmt.pDescribeDD) != level;
  }
  if (!needed) return SQL_SUCCESS;

  // Set before the call and cleared only on success, so that after a failure lacksDescription asks
  // again.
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

SQLRETURN describeResult(cliDescriptor& ird, DescribeLevel level, cliDiagArea& diag) {
  using enum cliStmtState;
  cliStmt& stmt = *ird.pStmt;
  if (!stmt.flState.any({Prepared, DefPrep, Executed}))
    return fail(diag, Msg::StatementNotPrepared);
  // A deferred prepare that hasn't been executed goes on to the describe, even if the statement's
  // type promises no result.
  if (!hasResult(stmt) && (stmt.flState.has(Executed) || !stmt.flState.has(DefPrep))) {
    ird.sCount = 0;
    return SQL_NO_DATA;
  }
  if (stmt.stmtOptions.fReturnUserDefinedTypes) level = std::max(level, DescribeLevel::Standard);
  // A result that was built on the client has nothing on the server to describe.
  if (stmt.sStmtType == StmtType::ClientResultSet) return SQL_SUCCESS;
  return describeIfNeeded(stmt, level, diag);
}

const dataDescriptor* resultDescription(const cliDescriptor& ird) {
  if (ird.pNestedDD) return ird.pNestedDD.get();
  if (!ird.pStmt) return nullptr;
  // The description from a describe comes first; the one that came with the result is the
  // fallback.
  return (ird.pStmt->pDescribeDD ? ird.pStmt->pDescribeDD : ird.pStmt->pResultDD).get();
}

}  // namespace zn8
