// The prepare request, and what every statement request does before it is sent.
#include <charconv>

#include "platform/sqlcode.h"
#include "request/statement.h"
#include "request/upcalls.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr StmtType extendedIndicatorTypes[] = {
    StmtType::Insert,          StmtType::Select,
    StmtType::UpdateSearched,  StmtType::UpdatePositioned,
    StmtType::SelectForUpdate, StmtType::InsertValues,
    StmtType::Merge,
};

bool isOneOf(StmtType type, std::span<const StmtType> types) {
  return std::ranges::find(types, type) != types.end();
}

DescribeLevel levelOf(Flags<DescribeBehavior> word, DescribeBehavior first, DescribeBehavior second,
                      DescribeBehavior third) {
  if (word.has(third)) return DescribeLevel::Extended;
  if (word.has(second)) return DescribeLevel::Standard;
  return word.has(first) ? DescribeLevel::Light : DescribeLevel::None;
}

// A scrollable static or dynamic cursor must know its columns before it is opened.
bool needsWholeDescription(const cliStmt& stmt) {
  const Flags<CursorAttr> attributes = requestedCursorAttributes(stmt);
  if (!attributes.has(CursorAttr::Scrollable)) return false;
  return (attributes.has(CursorAttr::Static) && attributes.any(CursorAttr::Sensitive)) ||
         attributes.has(CursorAttr::Dynamic);
}

DescribeLevel outputDescribe(const cliStmt& stmt) {
  if (stmt.sStmtType != StmtType::Select || stmt.pDescribeDD) return DescribeLevel::None;
  const cliDbc& dbc = *stmt.pDbcInfo;
  if (needsWholeDescription(stmt) && dbc.can(Capability::ExtendedDescribe)) {
    return DescribeLevel::Extended;
  }
  return levelOf(dbc.options.flDescribeBehavior, DescribeBehavior::OutputLevel1,
                 DescribeBehavior::OutputLevel2, DescribeBehavior::OutputLevel3);
}

DescribeLevel inputDescribe(const cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  // Literals that client optimization turned into markers are checked against the description.
  const bool checksLiterals = requestUpcalls.substitutedLiterals(stmt);
  if (!dbc.fDescribeParam || stmt.pDescribedInputDD || (stmt.iNumParams == 0 && !checksLiterals)) {
    return DescribeLevel::None;
  }
  const DescribeLevel level = levelOf(dbc.options.flDescribeBehavior, DescribeBehavior::InputLevel1,
                                      DescribeBehavior::InputLevel2, DescribeBehavior::InputLevel3);
  if (level == DescribeLevel::None &&
      (stmt.stmtOptions.fEnableAutoIpd || dbc.fRetrying || checksLiterals)) {
    return DescribeLevel::Light;
  }
  return level;
}

Flags<PrepareOption> prepareOptionsOf(const cliStmt& stmt) {
  Flags<PrepareOption> options;
  const int32_t concentrator = stmt.stmtOptions.iStmtConcentrator;
  if (concentrator == StmtConcentrator::off) options.set(PrepareOption::ConcentratorOff);
  if (concentrator == StmtConcentrator::withLiterals) {
    options.set(PrepareOption::ConcentratorWithLiterals);
  }
  if (stmt.stmtOptions.fExtendedIndicators && isOneOf(stmt.sStmtType, extendedIndicatorTypes)) {
    options.set(PrepareOption::ExtendedIndicators);
  }
  // Only an array that the execute sends as one is announced; its atomicity goes with it.
  const bool multiRow =
      stmt.fMultiRowInput && stmt.iNumParams > 0 && stmt.pAPD->uiArraySize != 1 &&
      (stmt.sStmtType == StmtType::InsertValues || stmt.sStmtType == StmtType::Merge) &&
      stmt.pDbcInfo->pConHandle->server.has(ServerFeature::MultiRowInput);
  if (multiRow) {
    options.set(PrepareOption::MultipleRows);
    if (stmt.stmtOptions.flExecOptions.has(ExecOption::NonAtomic)) {
      options.set(PrepareOption::NotAtomic);
    }
  }
  return options;
}

// The server commits by itself when it sends the last rows of a query of autocommit.
Flags<CursorAttr> withCommitAtEndOfData(const cliStmt& stmt, Flags<CursorAttr> attributes) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const bool query = stmt.sStmtType == StmtType::Select || stmt.sStmtType == StmtType::Call;
  if (stmt.stmtOptions.sCommitOnEof == SQL_TRUE && query && stmt.fAppStmt &&
      dbc.options.fAutoCommit && dbc.pConHandle->server.has(ServerFeature::CommitOnEof) &&
      !attributes.has(CursorAttr::Scrollable) && attributes.has(CursorAttr::EarlyClose)) {
    attributes.set(CursorAttr::CommitAtEarlyClose);
  }
  return attributes;
}

// The SET statements that run dynamically even where only captured statements may run.
constexpr StmtType alwaysDynamic[] = {
    StmtType::SetCurrentQueryOpt,
    StmtType::SetSchema,
    StmtType::SetSqlid,
    StmtType::SetPackagePath,
    StmtType::SetDecfloatRounding,
    StmtType::SetImplicitXmlparse,
    StmtType::Set,
};

constexpr int captureLogLevel = 4;

bool fitsStaticData(const cliStmt& stmt) {
  return requestUpcalls.hasStaticData(*stmt.pDbcInfo) && CLI_sqlStaticPackageRefusal(stmt).empty();
}

}  // namespace

bool takesStaticPath(const cliStmt& stmt) {
  const cliConnectOptions& options = stmt.pDbcInfo->options;
  const bool matching = stmt.stmtOptions.iStaticMode == StaticMode::Match && fitsStaticData(stmt);
  return matching || options.sExecutionMode == ExecutionMode::Static ||
         (options.sExecutionMode == ExecutionMode::Dynamic &&
          (options.fEnableDynamicSqlReplacement || options.fCapturedOnly));
}

SQLRETURN CLI_sqlCheckStaticExecution(cliStmt& stmt, bool& runDynamically, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const cliConnectOptions& options = dbc.options;
  const bool replacing = options.fEnableDynamicSqlReplacement || options.fCapturedOnly;
  if (options.sExecutionMode != ExecutionMode::Static &&
      (options.sExecutionMode != ExecutionMode::Dynamic || !replacing)) {
    requestUpcalls.resolveStaticSection(stmt);
    return SQL_SUCCESS;
  }
  if (options.fCapturedOnly && options.pszBrixelXml.empty() &&
      options.pszBrixelXmlRepository.empty()) {
    return fail(diag, Msg::InvalidArgument);
  }
  bool found = false;
  if (const SQLRETURN rc = requestUpcalls.chooseExecution(stmt, found, diag); failed(rc)) return rc;
  const bool mayRunDynamically = std::ranges::count(alwaysDynamic, stmt.sStmtType) > 0;
  if (options.fCapturedOnly && !found) {
    if (mayRunDynamically) {
      runDynamically = true;
      return SQL_SUCCESS;
    }
    requestUpcalls.logOptimization(
        dbc, captureLogLevel,
        "capturedOnly=TRUE and query not found in the capture file:", stmt.pszSqlStmt);
    return fail(diag, Msg::StatementNotCaptured);
  }
  if (options.sExecutionMode == ExecutionMode::Static) {
    if (found) return SQL_SUCCESS;
    if (!options.fAllowDynamicSql && !mayRunDynamically) {
      return fail(diag, Msg::DynamicSqlNotAllowed);
    }
  }
  runDynamically = true;
  return SQL_SUCCESS;
}

void recordInCaptures(cliStmt& stmt, CaptureStage stage) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  // With neither capture on, as nearly always, this is all that a statement costs.
  if (!dbc.options.sCaptureMode && stmt.stmtOptions.iStaticMode != StaticMode::Capture) return;
  // What the driver runs on its own account is no statement of the application's.
  if (stmt.isInternal()) return;
  // A statement still held back in a chain has not run yet.
  if (!dbc.pConHandle || dbc.pConHandle->request.has(RequestFlag::Chain)) return;
  const bool atPrepare = dbc.options.fAttr3009;
  if (dbc.options.sCaptureMode && atPrepare == (stage == CaptureStage::Prepare)) {
    requestUpcalls.captureForOptimization(stmt, stage);
  }
  // The capture decides what it leaves out, and names it in its log.
  if (stmt.stmtOptions.iStaticMode == StaticMode::Capture && dbc.pCapCtl) {
    requestUpcalls.captureStatic(stmt, stage);
  }
}

// Static packages hold forward-only statements, and none that select into variables or run
// XQuery.
std::string_view CLI_sqlStaticPackageRefusal(const cliStmt& stmt) {
  if (requestedCursorAttributes(stmt).has(CursorAttr::Scrollable))
    return "a package holds no scrollable cursor";
  if (stmt.sStmtType == StmtType::SelectInto) return "a package holds no SELECT INTO";
  if (stmt.sStmtSubType == StmtType::Xquery) return "a package holds no XQuery";
  return {};
}

void holdRequestsFor(cliDbc& dbc, ChainReason reason) {
  if (dbc.replyQueue.chainReasons().any({ChainReason::Application, ChainReason::Compound})) {
    dbc.pConHandle->request.set(RequestFlag::Chain);
  } else {
    CLI_sqlOpenChain(dbc, reason);
  }
}

Flags<CursorAttr> requestedCursorAttributes(const cliStmt& stmt) {
  const cliStmtOptions& options = stmt.stmtOptions;
  if (stmt.isCursorOpen()) return options.flOpenCursorAttrs;
  return cursorKindOf(options).word | options.stmtDefaultWord;
}

cliRequestOptions requestOptionsOf(const cliStmt& stmt) {
  cliRequestOptions options;
  const StmtType type = stmt.sStmtType;
  if (type == StmtType::Insert || type == StmtType::Select) {
    options.cursorAttributes = withCommitAtEndOfData(stmt, requestedCursorAttributes(stmt));
  }
  options.prepareOptions = prepareOptionsOf(stmt);
  // A query says FOR UPDATE, or its concurrency asks for changes.
  constexpr Flags<CursorAttr> changing{CursorAttr::ConcurrencyLock, CursorAttr::ConcurrencyValues};
  if (type == StmtType::Select && (stmt.fForUpdate || options.cursorAttributes.any(changing))) {
    options.prepareOptions.set(PrepareOption::ForUpdate);
  }
  return options;
}

// The level that the statement wants is sent ahead of its request, on the same exchange.
SQLRETURN CLI_sqlSendPendingSettings(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (stmt.isInternal() || !std::exchange(dbc.fSettingsPending, false)) return SQL_SUCCESS;
  const SQLRETURN rc = CLI_csiSendSessionSettings(dbc, diag);
  // The settings report on the connection; the statement that waited for them hears why it fails.
  if (failed(rc) && &diag != &dbc.diag) CLI_errMergeDiags(diag, dbc.diag);
  return rc;
}

SQLRETURN CLI_sqlBringOptimizationUpToDate(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  const int32_t own = stmt.stmtOptions.iQueryOptLevel;
  const int32_t wanted =
      own == cliStmtOptions::levelNotSet ? dbc.options.iQueryOptimizationLevel : own;
  if (wanted == cliStmtOptions::levelNotSet || wanted == dbc.options.iServerQueryOptLevel ||
      !dbc.can(Capability::QueryOptLevel)) {
    return SQL_SUCCESS;
  }
  // The level counts as in effect from now on, so the statement that sends it does not send it
  // again.
  dbc.options.iServerQueryOptLevel = wanted;
  holdRequestsFor(dbc, ChainReason::SessionSettings);
  const SQLRETURN rc = CLI_csiSetQueryOptimization(dbc, diag);
  dbc.replyQueue.release(ChainReason::SessionSettings);
  return rc;
}

namespace {

// A statement that runs with arrays is prepared for buffered inserts. None of the commands that
// the protocol layer speaks has a place for the buffering itself, so the server takes the rows as
// it takes any array.
void markBufferedInserts(cliStmt& stmt) {
  if (!stmt.pDbcInfo->options.fInsertBufferingOff &&
      stmt.flState.has(cliStmtState::BufInsQualified) && stmt.stmtOptions.iInsertBuffering != 0) {
    stmt.flState.set(cliStmtState::BufInsOnly);
  }
}

// What the session owes the server before this statement: registers that a reroute lost (ahead
// of the application's next statement only) and the optimization level.
SQLRETURN bringSessionUpToDate(cliStmt& stmt, cliDiagArea& diag) {
  if (const SQLRETURN rc = CLI_sqlSendPendingSettings(stmt, diag); failed(rc)) return rc;
  if (!stmt.isInternal()) {
    if (const SQLRETURN rc = CLI_csiReapplyRegisters(*stmt.pDbcInfo, diag); failed(rc)) return rc;
  }
  return CLI_sqlBringOptimizationUpToDate(stmt, diag);
}

// Picks the section the statement runs in: a captured one, which needs no prepare (`matched`),
// or a dynamic one. `runDynamically` tells that a statement of the static path runs dynamically.
SQLRETURN chooseSection(cliStmt& stmt, bool& runDynamically, bool& matched, cliDiagArea& diag) {
  if (takesStaticPath(stmt)) {
    if (stmt.Section > 0) CLI_csrFreeSection(stmt);
    if (const SQLRETURN rc = CLI_sqlCheckStaticExecution(stmt, runDynamically, diag); failed(rc)) {
      return rc;
    }
    matched = stmt.Section > 0 && !runDynamically;
    if (matched) return SQL_SUCCESS;
  }
  if (stmt.Section == 0) return CLI_csrAllocSection(stmt, diag);
  return SQL_SUCCESS;
}

SQLRETURN sendPrepare(cliStmt& stmt, const cliRequestOptions& options, bool runDynamically,
                      cliDiagArea& diag) {
  Request request(*stmt.pDbcInfo, diag, &stmt);
  zn8UCinterface& uci = request.uci();
  setSentText(uci, stmt, runDynamically);
  uci.describeOutput = outputDescribe(stmt);
  uci.describeInput = inputDescribe(stmt);
  request.expect(cliReplyKind::Prepare);
  if (uci.describeInput != DescribeLevel::None) request.expect(cliReplyKind::Describe);
  request.endChainUnless(
      {ChainReason::Application, ChainReason::Compound, ChainReason::DeferredPrepare});
  if (uci.describeOutput != DescribeLevel::None) {
    stmt.flDescribeState.set(DescribeState::Expected);
  }
  const Zrc rc = drdaPrepare(uci, options);
  return request.finish(rc, prepareModule, stmt.sStmtType);
}

}  // namespace

SQLRETURN CLI_sqlPrepare(cliStmt& stmt, cliDiagArea& diag) {
  if (!stmt.pDbcInfo->pConHandle) return fail(diag, Msg::ConnectionClosed);
  if (stmt.linked()) requestUpcalls.unlinkCapture(stmt);  // the text may be another
  stmt.pszReplacementSql.clear();
  stmt.coCaptureUse.reset();
  if (stmt.pszSqlStmt.empty()) {
    CLI_errPostSqlca(CLI_errInitSqlca(prepareModule, Sqlcode::emptyStatement), diag);
    return SQL_ERROR;
  }
  const cliRequestOptions options = requestOptionsOf(stmt);
  markBufferedInserts(stmt);
  if (const SQLRETURN rc = bringSessionUpToDate(stmt, diag); failed(rc)) return rc;
  stmt.invalidateInputDD();
  bool runDynamically = false;
  bool matched = false;
  if (const SQLRETURN rc = chooseSection(stmt, runDynamically, matched, diag); failed(rc)) {
    return rc;
  }
  if (matched) {
    stmt.flState.set(cliStmtState::StmtMatched);
    return SQL_SUCCESS;
  }
  if (isTracing()) {
    traceNote("Package", std::string_view(stmt.sectionId.package));
    traceNote("Section", stmt.sectionId.number);
  }
  // A prepare that waited for the statement's first use is owed until the server takes it: the
  // next describe or execute sends it again.
  const bool deferred = stmt.flState.has(cliStmtState::DefPrep);
  const SQLRETURN result = sendPrepare(stmt, options, runDynamically, diag);
  if (stmt.fPrepareRefused) {
    stmt.flState.clear(cliStmtState::Prepared);
    stmt.flState.assign(cliStmtState::DefPrep, deferred);
  } else if (!failed(result)) {
    stmt.fPreparedMultiRow = options.prepareOptions.has(PrepareOption::MultipleRows);
    stmt.flState.set(cliStmtState::Prepared);
    stmt.flState.clear(cliStmtState::DefPrep);
    recordInCaptures(stmt, CaptureStage::Prepare);
  }
  return result;
}

}  // namespace zn8
