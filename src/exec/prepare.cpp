// The prepare worker: a text becomes a prepared statement, on the server, later or on the client.
#include <algorithm>
#include <ranges>

#include "capture/capture.h"
#include "csm/csm.h"
#include "descr/descr.h"
#include "exec/call.h"
#include "exec/internal.h"
#include "exec/upcalls.h"
#include "platform/sqlcode.h"
#include "platform/text.h"
#include "request/cursor_rules.h"
#include "request/request.h"
#include "scan/scan.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr size_t longestStatement = 2'097'152;

// An ODBC tool asks for this table of a desktop database; no server has it.
constexpr std::string_view desktopProbes[] = {
    "SELECT Config, nValue FROM MSysConf",
    "SELECT Config, nValue FROM MSysConf FOR FETCH ONLY",
};

// Statements that need no prepare of their own on the server.
constexpr StmtType preparedLocally[] = {
    StmtType::Commit,      StmtType::Rollback,       StmtType::EndCompoundCommit,
    StmtType::EndCompound, StmtType::SetPackagePath, StmtType::CreatePackage,
};

constexpr StmtType compoundBegins[] = {
    StmtType::BeginCompoundNotAtomic,
    StmtType::BeginCompoundAtomic,
    StmtType::BeginCompoundAtomicStop,
    StmtType::BeginCompoundNotAtomicStop,
};

constexpr Flags<cliStmtState> keptAcrossPrepares{cliStmtState::DefPrep, cliStmtState::ExecDirect,
                                                 cliStmtState::ExtendedPrepare};

bool isOneOf(StmtType type, std::span<const StmtType> types) {
  return std::ranges::find(types, type) != types.end();
}

bool isAnonymousCall(const cliStmt& stmt) {
  return stmt.sStmtType == StmtType::AnonymousBlock &&
         stmt.pDbcInfo->can(Capability::AnonBlockAsCall);
}

// A scrollable static cursor that sees changes, or a dynamic one, is prepared at once.
bool preparesAtOnce(const cliStmt& stmt, Flags<CursorAttr> attributes) {
  if (!attributes.has(CursorAttr::Scrollable)) return false;
  return (attributes.has(CursorAttr::Static) && attributes.any(CursorAttr::Sensitive)) ||
         attributes.has(CursorAttr::Dynamic) ||
         stmt.pDbcInfo->can(Capability::PrepareScrollableAtOnce);
}

}  // namespace

bool runsOnClient(StmtType type) {
  return isOneOf(type, preparedLocally) || isOneOf(type, compoundBegins);
}

namespace {

class Preparation {
 public:
  Preparation(cliStmt& stmt, cliDiagArea& diag, bool ownCall, CodePage page)
      : stmt_(stmt), dbc_(*stmt.pDbcInfo), diag_(diag), ownCall_(ownCall), page_(page) {}

  SQLRETURN run(std::string_view text) {
    SQLRETURN rc = prepare(text);
    if (literalsMustGo(rc)) rc = prepareAsWritten(text);
    if (rc == SQL_SUCCESS) rc = reportOptionChange();
    if (!failed(rc)) return rc;
    if (failedEarly_) stmt_.flState.clear({cliStmtState::Prepared, cliStmtState::DefPrep});
    if (retryable()) rc = CLI_execRePrepare(stmt_, diag_);
    if (rc == SQL_ERROR && stmt_.fAppStmt && dbc_.options.fAutoCommit && unitOfWorkOpen(dbc_)) {
      CLI_execEndUowAfterError(stmt_, false, diag_);
    }
    return rc;
  }

 private:
  SQLRETURN prepare(std::string_view text) {
    // A cursor kind that was only tried out gives way to the applied one.
    CLI_optCommitCursorKind(stmt_);
    resetForNewText();
    if (SQLRETURN rc = takeText(text); failed(rc)) return failEarly(rc);
    if (SQLRETURN rc = checkLength(); failed(rc)) return rc;
    if (SQLRETURN rc = chooseConnection(); failed(rc)) return failEarly(rc);
    if (const std::optional<SQLRETURN> ended = handleCompound()) return *ended;
    startNewState();
    // A CALL of a package bound beforehand runs its section: there is nothing to prepare.
    if (stmt_.fStaticStmt && stmt_.sStmtType == StmtType::Call) return SQL_SUCCESS;
    if (isDesktopProbe(text)) return failEarly(fail(diag_, Msg::TableNotFound));
    if (isPositioned() && !stmt_.fCursorRefResolved) {
      if (SQLRETURN rc = CLI_execResolveCursorRef(stmt_, diag_); failed(rc)) return failEarly(rc);
      stmt_.fCursorRefResolved = true;
    }
    dropDescriptions();
    takeProgramId();
    // The configuration file's registers reach the server before the connection's first prepare.
    SQLRETURN registers = SQL_SUCCESS;
    if (!dbc_.fConnectInProgress &&
        !dbc_.connKeywordFlags.has(ConnKeywordFlag::ConfigRegistersApplied)) {
      registers = CLI_csiApplyCfgRegisters(dbc_, diag_);
      if (failed(registers)) return failEarly(registers);
    }
    const SQLRETURN rc = decide();
    return failed(rc) ? rc : worse(rc, registers);
  }

  void resetForNewText() {
    dbc_.fTxnEnded = false;
    dbc_.fCompletionSeen = false;
    // Binary XML is bound for one statement's columns only.
    for (cliAppDescRecord& record : stmt_.pARD->app | std::views::drop(1)) {
      if (!record.isTyped()) break;
      if (record.CType == CType::BinaryXml) record.CType = CType::Default;
    }
    stmt_.iCostEstimate = 0;
    stmt_.fCallAsExecute = dbc_.can(Capability::DynamicCall);
    stmt_.fDescFromCache = false;
  }

  // The driver's own statements and extended prepares are sent as their callers give them.
  SQLRETURN takeText(std::string_view text) {
    stmt_.fOwnCall = ownCall_;
    stmt_.cpSqlText = page_;
    if (stmt_.isInternal() || stmt_.flState.has(cliStmtState::ExtendedPrepare)) {
      stmt_.pszSqlStmt = text;
      return SQL_SUCCESS;
    }
    if (ownCall_) {
      takeOwnCall(text);
      return SQL_SUCCESS;
    }
    String given(text);
    applyOverride(given);
    ScanResult result;
    const bool escapes = !stmt_.stmtOptions.fNoScan;
    const SQLRETURN rc =
        isXQuery(given)
            ? CLI_scnPrefixXQuery(dbc_, &stmt_, given, result, diag_)
            : CLI_scnScanStatement(dbc_, &stmt_, given, sqlTextPage(stmt_), escapes, result, diag_);
    if (failed(rc)) return rc;
    stmt_.pszSqlStmt = std::move(result.text);
    stmt_.sStmtType = result.type;
    stmt_.sStmtSubType = result.subType;
    stmt_.iNumParams = result.markers;
    stmt_.iParamsExpected = result.markers;
    stmt_.iCursorNamePos = result.cursorNamePos;
    stmt_.fReturnMarker = result.fReturnMarker;
    return SQL_SUCCESS;
  }

  // The driver's own "CALL name(?,...)" on the application's statement holds no escape, literal
  // or clause to complete: it is taken as it stands, and what the last text's scan left is cleared.
  void takeOwnCall(std::string_view text) {
    constexpr std::string_view verb = "CALL ";
    stmt_.pszSqlStmt = text;
    stmt_.sStmtType = stmt_.sStmtSubType = StmtType::Call;
    stmt_.iNumParams = stmt_.iParamsExpected = int32_t(std::ranges::count(text, '?'));
    stmt_.iCursorNamePos = -1;
    stmt_.iProcNameAt = int32_t(verb.size());
    stmt_.iProcNameLength = int32_t(std::min(text.find('('), text.size()) - verb.size());
    stmt_.fQuery = stmt_.fReturnMarker = stmt_.fRescanCall = stmt_.fForUpdate = false;
    stmt_.fClientInfoCall = false;
    stmt_.specialCall = SpecialCall::None;
    stmt_.splitStmts.clear();
    stmt_.scanInfo.reset();
  }

  // Only the application's own texts choose: the driver's statements run where their call does.
  SQLRETURN chooseConnection() {
    if (stmt_.isInternal() || stmt_.flState.has(cliStmtState::ExtendedPrepare)) return SQL_SUCCESS;
    return execUpcalls.chooseConnection(stmt_, diag_);
  }

  // The SQL override file gives some texts others to run in their place, and attributes to run
  // them with.
  void applyOverride(String& text) {
    for (const cliSqlOverride& entry : dbc_.sqlOverrides) {
      if (entry.stmtIn != text) continue;
      if (entry.stmtOut.empty()) return;
      text = entry.stmtOut;
      execUpcalls.applyStatementAttributes(stmt_, entry.stmtAttr);
      return;
    }
  }

  // An XQuery expression is sent as it is, after the word that tells the server what it is.
  bool isXQuery(std::string_view text) const {
    return stmt_.stmtOptions.fXqueryStatement || beginsWithXqueryKeyword(text);
  }

  SQLRETURN checkLength() {
    if (stmt_.pszSqlStmt.empty()) return failWithSqlcode(stmt_, Sqlcode::emptyStatement, diag_);
    if (stmt_.pszSqlStmt.size() > longestStatement) {
      return failWithSqlcode(stmt_, ExecSqlcode::statementTooLong, diag_);
    }
    return SQL_SUCCESS;
  }

  // A compound statement is collected on the client; its members are sent at its end.
  std::optional<SQLRETURN> handleCompound() {
    StmtType& type = stmt_.sStmtType;
    if (type == StmtType::Connect) return failEarly(fail(diag_, Msg::InvalidSqlSyntax));
    // A block that stops after so many members takes their number from its one marker.
    const bool stops =
        type == StmtType::BeginCompoundAtomicStop || type == StmtType::BeginCompoundNotAtomicStop;
    if (stops && stmt_.iNumParams > 1) return failEarly(fail(diag_, Msg::InvalidSqlSyntax));
    if (isOneOf(type, compoundBegins)) {
      stmt_.fExecuted = false;
      if (dbc_.fCompoundOpen) {
        stmt_.flState = cliStmtState::Allocated;
        return fail(diag_, Msg::FunctionSequenceError);
      }
      stmt_.flState = Flags<cliStmtState>{cliStmtState::Allocated, cliStmtState::Prepared};
      return SQL_SUCCESS;
    }
    if (!dbc_.fCompoundOpen) return std::nullopt;
    // The statement that began the compound statement can only end it.
    if (dbc_.compoundBlock.pOwner == &stmt_) {
      if (type == StmtType::EndCompound || type == StmtType::EndCompoundCommit) return std::nullopt;
      return failEarly(fail(diag_, Msg::FunctionSequenceError));
    }
    if (type == StmtType::Call) {
      return failEarly(failWithSqlcode(stmt_, ExecSqlcode::callInCompound, stmt_.diag));
    }
    return std::nullopt;
  }

  void startNewState() {
    stmt_.flState = (stmt_.flState & keptAcrossPrepares) | cliStmtState::Allocated;
    stmt_.fExecuted = false;
    // A value changed for the last statement says nothing of this one's.
    stmt_.fOptionChanged = stmt_.fOptionChangeReported = false;
    stmt_.iRowCount = cliStmt::noRowCount;
    if (!stmt_.fStaticStmt) stmt_.fCursorRefResolved = false;
  }

  bool isDesktopProbe(std::string_view text) const {
    if (dbc_.patchFlags.has(Patch2::TrustBoundCount) || stmt_.sStmtType != StmtType::Select ||
        stmt_.iNumParams != 0 || dbc_.flPatch1.has(Patch1::NoMSysConfProbe)) {
      return false;
    }
    return std::ranges::find(desktopProbes, text) != std::end(desktopProbes);
  }

  bool isPositioned() const {
    return stmt_.sStmtType == StmtType::UpdatePositioned ||
           stmt_.sStmtType == StmtType::DeletePositioned;
  }

  void dropDescriptions() {
    stmt_.pDescribedInputDD.reset();
    stmt_.invalidateInputDD();
    stmt_.pDescribeDD.reset();
    stmt_.flDescribeState.clear();
    if (!stmt_.isCursorOpen()) stmt_.pResultDD.reset();
    stmt_.fDirectExec = true;
    // A positioned statement takes its section again, in the package of the cursor it names now.
    if (stmt_.fCursorPkgSection && stmt_.Section > 0 && !stmt_.fStaticStmt) {
      CLI_csrFreeSection(stmt_);
    }
  }

  // The statement's own program identifier, else the connection's; one that was set without a
  // text is a blank.
  void takeProgramId() {
    const String& own = stmt_.stmtOptions.pszInfoProgramId;
    const cliConnectOptions& options = dbc_.options;
    stmt_.fOwnProgramId = !own.empty();
    if (stmt_.fOwnProgramId) {
      stmt_.pszProgramIdText = own;
    } else if (options.fProgramIdSet) {
      stmt_.pszProgramIdText = options.pszInfoProgramId.empty() ? " " : options.pszInfoProgramId;
    } else {
      stmt_.pszProgramIdText.clear();
    }
  }

  SQLRETURN decide() {
    cliStmtOptions& options = stmt_.stmtOptions;
    const StmtType type = stmt_.sStmtType;
    if (isOneOf(type, preparedLocally)) return preparedOnClient();
    if (type == StmtType::Call && !stmt_.fCallAsExecute) return callPreparedOnClient();
    if (type == StmtType::Select) {
      stmt_.fDirectExec = false;
      if (preparesAtOnce(stmt_, requestedCursorAttributes(stmt_))) options.fDeferredPrepare = false;
    } else if (needsPrepare()) {
      stmt_.fDirectExec = false;
    } else {
      return preparedOnClient();
    }
    if (dbc_.options.iOverrideCharacterCodepage > 0 || dbc_.options.iOverrideCodepage == 1) {
      options.stopDeferringPrepares();
    }
    if (defers()) return deferPrepare();
    return prepareNow();
  }

  // A statement without markers that SQLExecDirect runs goes as one execute immediate.
  bool needsPrepare() const {
    const StmtType type = stmt_.sStmtType;
    if (dbc_.patchFlags.has(Patch2::TrustBoundCount) || type == StmtType::SelectInto ||
        type == StmtType::Call || isAnonymousCall(stmt_) ||
        !stmt_.flState.has(cliStmtState::ExecDirect)) {
      return true;
    }
    if (type == StmtType::Undefined && !stmt_.stmtOptions.fDeferredPrepare) return true;
    // Substituted literals travel as values of markers, which an execute immediate has none of.
    return stmt_.iNumParams > 0 || CLI_sqlHasSubstitutedLiterals(stmt_);
  }

  bool defers() const {
    // The server describes the markers of substituted literals at once, for the check.
    if (CLI_coSubstitutedLiterals(stmt_)) return false;
    const cliStmtOptions& options = stmt_.stmtOptions;
    if (!options.fDeferredPrepare || (options.fEnableAutoIpd && stmt_.iNumParams > 0)) {
      return false;
    }
    const Flags<ChainReason> reasons = dbc_.replyQueue.chainReasons();
    const bool chainOpen = dbc_.pConHandle && dbc_.pConHandle->request.has(RequestFlag::Chain);
    // The close of a catalog call's rows that waits for the next exchange travels with the next
    // catalog call's execution as well.
    const bool ownCallAfterHeldClose = ownCall_ && reasons == ChainReason::ImplicitClose;
    return !chainOpen || reasons == ChainReason::SetAtConnect || ownCallAfterHeldClose ||
           reasons.has(ChainReason::SessionSettings);
  }

  // Nothing is sent: the prepare travels with the first execution.
  SQLRETURN deferPrepare() {
    if (stmt_.Section == 0) {
      if (SQLRETURN rc = CLI_csrAllocSection(stmt_, diag_); failed(rc)) return failEarly(rc);
    }
    stmt_.flState.set(cliStmtState::DefPrep);
    stmt_.flState.clear(cliStmtState::Prepared);
    stmt_.iResultSetSize = cliStmt::unknownCount;
    return SQL_SUCCESS;
  }

  SQLRETURN prepareNow() {
    if (stmt_.stmtOptions.iCloseOpen != 0 && stmt_.isCursorOpen()) closeWithThePrepare();
    SQLRETURN rc = CLI_sqlPrepare(stmt_, diag_);
    if (failed(rc)) return failEarly(rc);
    if (stmt_.fPrepareRefused) return rc;  // a listed warning, and nothing prepared
    if (lobsInScrollableResult()) {
      failWithSqlcode(stmt_, ExecSqlcode::scrollableWithLobs, stmt_.diag);
      rc = worse(CLI_execRePrepare(stmt_, diag_), rc);
      if (failed(rc)) return failEarly(rc);
    }
    return worse(preparedOnClient(), rc);
  }

  // The close rides in the prepare's exchange.
  void closeWithThePrepare() {
    if (!csmIsCursorClosed(stmt_.pCCB)) {
      const Flags<ChainReason> reasons = dbc_.replyQueue.chainReasons();
      if (reasons.any({ChainReason::Application, ChainReason::Compound})) {
        dbc_.pConHandle->request.set(RequestFlag::Chain);
      } else {
        CLI_sqlOpenChain(dbc_, ChainReason::ImplicitClose);
      }
    }
    CLI_sqlCloseQuery(stmt_, diag_);
    dbc_.replyQueue.release(ChainReason::ImplicitClose);
  }

  bool lobsInScrollableResult() const {
    return stmt_.sStmtType == StmtType::Select &&
           requestedCursorAttributes(stmt_).has(CursorAttr::Scrollable) && stmt_.pDescribeDD &&
           stmt_.pDescribeDD->lobCount > 0;
  }

  // A CALL that runs by name is not prepared on the server; its parameters may be described from
  // the server's catalog instead.
  SQLRETURN callPreparedOnClient() {
    const cliStmtOptions& options = stmt_.stmtOptions;
    if (stmt_.iNumParams > 0 && dbc_.options.iDescribeCall == 1 && !options.fDeferredPrepare &&
        options.fEnableAutoIpd) {
      if (const SQLRETURN rc = execUpcalls.describeCallParameters(stmt_, diag_); failed(rc))
        return rc;
    }
    return preparedOnClient();
  }

  SQLRETURN preparedOnClient() {
    stmt_.flState.set(cliStmtState::Prepared);
    stmt_.flState.clear({cliStmtState::Executed, cliStmtState::Fetched});
    CLI_sqlKeepMarkerDescription(stmt_);
    if (stmt_.stmtOptions.fEnableAutoIpd && stmt_.pDescribedInputDD) {
      CLI_ddFillImpDescriptor(*stmt_.pDescribedInputDD, *stmt_.pIPDExternal, stmt_);
    }
    return SQL_SUCCESS;
  }

  SQLRETURN reportOptionChange() {
    if (!stmt_.fOptionChanged || stmt_.fOptionChangeReported) return SQL_SUCCESS;
    stmt_.fOptionChangeReported = true;
    return warn(diag_, Msg::OptionValueChanged);
  }

  bool retryable() const {
    const StmtType type = stmt_.sStmtType;
    return dbc_.options.fRetryOnError && !stmt_.fPostponed && stmt_.fRetryAllowed &&
           dbc_.connState != ConnState::Lost &&
           (type == StmtType::Select || type == StmtType::Call || isAnonymousCall(stmt_));
  }

  // Literals that client optimization turned into markers go back into the text when the server
  // refuses the text with markers, or when one of them doesn't fit its described parameter.
  bool literalsMustGo(SQLRETURN rc) const {
    if (!CLI_coSubstitutedLiterals(stmt_)) return false;
    return failed(rc) ? firstServerError(diag_) < 0 : !CLI_coCheckLiteralParams(stmt_);
  }

  SQLRETURN prepareAsWritten(std::string_view text) {
    CLI_coLogRetry(stmt_, stmt_.pszSqlStmt, text);
    CLI_errClearDiags(diag_);
    const SubstitutionOff off(dbc_);
    failedEarly_ = false;
    stmt_.fPrepareRefused = false;  // the refusal was the substituted text's
    return prepare(text);
  }

  // The scan leaves literals where they stand while this lives.
  class SubstitutionOff {
   public:
    explicit SubstitutionOff(cliDbc& dbc)
        : dbc_(dbc),
          setting_(
              std::exchange(dbc.options.sSqlLiteralSubstitution, LiteralSubstitution::Disable)),
          patches_(dbc.patchFlags) {
      dbc.patchFlags.clear({Patch2::SubstituteInsertValues, Patch2::SubstituteLiterals});
    }
    SubstitutionOff(const SubstitutionOff&) = delete;
    ~SubstitutionOff() {
      dbc_.options.sSqlLiteralSubstitution = setting_;
      dbc_.patchFlags = patches_;
    }

   private:
    cliDbc& dbc_;
    LiteralSubstitution setting_;
    decltype(cliDbc::patchFlags) patches_;
  };

  SQLRETURN failEarly(SQLRETURN rc) {
    failedEarly_ = true;
    return rc;
  }

  cliStmt& stmt_;
  cliDbc& dbc_;
  cliDiagArea& diag_;
  bool failedEarly_ = false;
  bool ownCall_;
  CodePage page_;  // of the text; 0: the application's
};

}  // namespace

bool beginsWithXqueryKeyword(std::string_view text) {
  constexpr std::string_view keyword = "XQUERY";
  constexpr std::string_view blanks = " \t\r\n";
  text = trimLeft(text, blanks);
  return text.size() > keyword.size() + 1 &&
         equalsIgnoringCase(text.substr(0, keyword.size()), keyword) &&
         blanks.find(text[keyword.size()]) != std::string_view::npos;
}

SQLRETURN failWithSqlcode(cliStmt& stmt, int32_t sqlcode, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  dbc.sqlcaConn = CLI_errInitSqlca(prepareModule, sqlcode);
  CLI_errPostSqlca(dbc.sqlcaConn, diag);
  return SQL_ERROR;
}

bool unitOfWorkOpen(const cliDbc& dbc) {
  return dbc.pConHandle && dbc.isConnected() && dbc.pConHandle->unitOfWork != UnitOfWork::None;
}

namespace {

SQLRETURN prepareText(cliStmt& stmt, std::string_view text, bool ownCall, cliDiagArea& diag,
                      CodePage page = 0) {
  // A load that ended is forgotten with its messages.
  if (stmt.hostLoad.iZloadState == LoadState::Ended) CLI_execForgetHostLoad(stmt);
  if (isTracing() && stmt.isInternal()) traceNote("pszSqlStrIn", text);
  stmt.fPrepareRefused = false;
  const SQLRETURN rc = Preparation(stmt, diag, ownCall, page).run(text);
  // A batch that was just prepared has all its members still to run.
  if (stmt.fBatchIdle) stmt.iBatchIndex = int32_t(stmt.splitStmts.size());
  return rc;
}

}  // namespace

SQLRETURN CLI_execPrepare(cliStmt& stmt, std::string_view text, cliDiagArea& diag, CodePage page) {
  return prepareText(stmt, text, false, diag, page);
}

SQLRETURN CLI_execPrepareOwnCall(cliStmt& stmt, std::string_view text, cliDiagArea& diag) {
  return prepareText(stmt, text, true, diag);
}

SQLRETURN CLI_execTakeOwnCallAgain(cliStmt& stmt, std::string_view text, cliDiagArea& diag) {
  const SQLRETURN rc = prepareText(stmt, text, true, diag);
  if (!failed(rc) && stmt.flState.has(cliStmtState::DefPrep)) {
    stmt.flState.clear(cliStmtState::DefPrep);
    stmt.flState.set(cliStmtState::Prepared);
  }
  return rc;
}

SQLRETURN CLI_execExecDirect(cliStmt& stmt, std::string_view text, cliDiagArea& diag,
                             CodePage page) {
  const SQLRETURN rc = CLI_execPrepare(stmt, text, diag, page);
  return rc == SQL_ERROR || stmt.fPrepareRefused ? rc : CLI_execExecute(stmt, diag);
}

}  // namespace zn8
