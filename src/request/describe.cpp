// The describe request: the columns and parameters that a prepare did not bring.
#include "csm/csm.h"
#include "request/internal.h"

namespace zn8 {
namespace {

constexpr std::string_view describeModule = "SQLCLIDS";
constexpr int32_t describeWarningSqlcode = 437;  // the statement may perform poorly

// Hosts from version 7 on run a deferred CALL's prepare with its execute.
constexpr Flags<ServerType> hostsThatPrepareCallsLate{ServerType::HostV7,  ServerType::HostV8,
                                                      ServerType::HostV9,  ServerType::HostV10,
                                                      ServerType::HostV11, ServerType::HostV12};

DescribeLevel outputLevelOf(Flags<DescribeBehavior> word) {
  using enum DescribeBehavior;
  if (word.has(OutputLevel3)) return DescribeLevel::Extended;
  if (word.has(OutputLevel2)) return DescribeLevel::Standard;
  if (word.has(OutputLevel1)) return DescribeLevel::Light;
  return DescribeLevel::None;
}

DescribeLevel inputLevelOf(Flags<DescribeBehavior> word) {
  using enum DescribeBehavior;
  if (word.has(InputLevel3)) return DescribeLevel::Extended;
  if (word.has(InputLevel2)) return DescribeLevel::Standard;
  return DescribeLevel::Light;
}

bool prepareIsDeferred(const cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  if (!stmt.flState.has(cliStmtState::DefPrep)) return false;
  const bool cursorClosed = stmt.isCursorOpen() && csmIsCursorClosed(stmt.pCCB);
  if (stmt.flState.has(cliStmtState::Executed) && !cursorClosed) return false;
  return stmt.sStmtType != StmtType::Call || !dbc.serverIs(hostsThatPrepareCallsLate);
}

// The describe travels with the prepare, which closes the cursor first when asked to.
SQLRETURN prepareNow(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (stmt.stmtOptions.iCloseOpen != 0 && stmt.isCursorOpen() && !csmIsCursorClosed(stmt.pCCB)) {
    if (!dbc.replyQueue.chainReasons().any({ChainReason::Application, ChainReason::Compound})) {
      CLI_sqlOpenChain(dbc, ChainReason::ImplicitClose);
    } else {
      dbc.pConHandle->request.set(RequestFlag::Chain);
    }
    if (const SQLRETURN rc = CLI_sqlCloseQuery(stmt, diag); failed(rc)) return rc;
  }
  return CLI_sqlPrepare(stmt, diag);
}

// The columns are described for queries, and for calls and blocks that have opened a cursor.
std::optional<Flags<CursorAttr>> cursorWordOf(const cliStmt& stmt) {
  const cliStmtOptions& options = stmt.stmtOptions;
  const Flags<CursorAttr> open = options.flOpenCursorAttrs;
  switch (stmt.sStmtType) {
    case StmtType::Values:
    case StmtType::Select: return stmt.isCursorOpen() ? open : options.stmtDefaultWord;
    case StmtType::Call:
    case StmtType::AnonymousBlock:
      if (runsAsCall(stmt) && stmt.isCursorOpen()) return open;
      return std::nullopt;
    default: return std::nullopt;
  }
}

DescribeLevel outputLevelFor(cliStmt& stmt) {
  cliDbc& dbc = *stmt.pDbcInfo;
  // An open's rows serve as the description, unless they differ from the statement's own.
  const bool outdated = stmt.flDescribeState.has(DescribeState::Outdated);
  if (stmt.pDescribeDD || (stmt.pResultDD && !outdated)) return DescribeLevel::None;
  const std::optional<Flags<CursorAttr>> word = cursorWordOf(stmt);
  if (!word) return DescribeLevel::None;
  // An updatable scrollable cursor needs the base columns of its result.
  const bool keyset =
      word->all({CursorAttr::Scrollable, CursorAttr::Static}) && word->any(CursorAttr::Sensitive);
  if (keyset && dbc.can(Capability::ExtendedDescribe)) {
    Flags<DescribeBehavior>& behavior = dbc.options.flDescribeBehavior;
    behavior.clear({DescribeBehavior::OutputLevel1, DescribeBehavior::OutputLevel2});
    behavior.set(DescribeBehavior::OutputLevel3);
  }
  return outputLevelOf(dbc.options.flDescribeBehavior);
}

DescribeLevel inputLevelFor(const cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const bool callWithCursor = runsAsCall(stmt) && stmt.isCursorOpen();
  const bool noMarkers = stmt.iNumParams <= 0 && CLI_sqlCountsMarkers(dbc);
  if (stmt.pDescribedInputDD || !dbc.fDescribeParam || noMarkers || callWithCursor) {
    return DescribeLevel::None;
  }
  return inputLevelOf(dbc.options.flDescribeBehavior);
}

// A cursor of a CALL, or a query's open cursor, is described under its own section.
const ServerCursor* describedCursorOf(const cliStmt& stmt) {
  const bool named = runsAsCall(stmt) || stmt.sStmtType == StmtType::Select;
  return named && stmt.isCursorOpen() && stmt.pCCB ? stmt.pCCB : nullptr;
}

}  // namespace

SQLRETURN CLI_sqlDescribe(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (!dbc.pConHandle) return fail(diag, Msg::ConnectionClosed);
  if (prepareIsDeferred(stmt)) return prepareNow(stmt, diag);

  Request request(dbc, diag, &stmt);
  zn8UCinterface& uci = request.uci();
  uci.describeOutput = outputLevelFor(stmt);
  uci.describeInput = inputLevelFor(stmt);
  if (uci.describeOutput == DescribeLevel::None && uci.describeInput == DescribeLevel::None) {
    return SQL_SUCCESS;
  }
  if (uci.describeOutput != DescribeLevel::None) request.expect(cliReplyKind::Describe);
  if (uci.describeInput != DescribeLevel::None) request.expect(cliReplyKind::Describe);

  // The caller needs the description now: a close held for the next exchange goes with it, and
  // only the application's own chains keep it back.
  request.endChainUnless({ChainReason::Application, ChainReason::Compound});
  const ServerCursor* cursor = describedCursorOf(stmt);
  if (cursor) uci.section = &cursor->SectionId;
  const Zrc rc = drdaDescribe(uci, cursor);
  const bool onlyPoorPerformance = dbc.sqlcaConn.sqlcode == describeWarningSqlcode;
  const SQLRETURN result = request.finish(rc, describeModule, stmt.sStmtType);
  return result == SQL_SUCCESS_WITH_INFO && onlyPoorPerformance ? SQL_SUCCESS : result;
}

}  // namespace zn8
