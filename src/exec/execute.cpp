// The execute worker: chooses the request that runs a prepared statement, and follows its outcome.
#include <algorithm>
#include <span>

#include "convert/convert.h"
#include "csm/csm.h"
#include "descr/descr.h"
#include "exec/call.h"
#include "exec/internal.h"
#include "exec/transaction.h"
#include "platform/log/log.h"
#include "request/cursor_rules.h"
#include "request/request.h"
#include "scan/scan.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr StmtType compoundBegins[] = {
    StmtType::BeginCompoundNotAtomic,
    StmtType::BeginCompoundAtomic,
    StmtType::BeginCompoundAtomicStop,
    StmtType::BeginCompoundNotAtomicStop,
};

constexpr StmtType dataChanges[] = {
    StmtType::DeleteSearched, StmtType::DeletePositioned, StmtType::Insert,
    StmtType::UpdateSearched, StmtType::UpdatePositioned, StmtType::InsertValues,
    StmtType::InsertSelect,
};

constexpr StmtType positionedChanges[] = {StmtType::DeletePositioned, StmtType::UpdatePositioned};

bool isOneOf(StmtType type, std::span<const StmtType> types) {
  return std::ranges::find(types, type) != types.end();
}

bool isAnonymousCall(const cliStmt& stmt) {
  return stmt.sStmtType == StmtType::AnonymousBlock &&
         stmt.pDbcInfo->can(Capability::AnonBlockAsCall);
}

bool hasArrayInput(const cliStmt& stmt) {
  return stmt.iNumParams > 0 && stmt.pAPD->uiArraySize > 1;
}

// Sets whose values would lie beyond what a process can address (2^47 bytes on the machines we
// run on): no application has bound that many, and none of them is read. A set spans the widest
// element of its markers and an indicator, or its row.
bool setsLieBeyondAddresses(const cliStmt& stmt) {
  constexpr uint64_t addressable = uint64_t{1} << 47;
  const cliDescriptor& apd = *stmt.pAPD;
  if (!hasArrayInput(stmt)) return false;
  uint64_t widest = 0;
  bool bound = false;
  const size_t end = std::min(size_t(stmt.iNumParams) + 1, apd.app.size());
  for (size_t number = 1; number < end; ++number) {
    const cliAppDescRecord& record = apd.app[number];
    if (!record.pBuffer && !record.OctetLengthPtr && !record.IndicatorPtr) continue;
    bound = true;
    const auto elements = uint64_t(std::max<SQLLEN>(record.Cardinality, 1));
    const auto element =
        std::max(uint64_t(std::max<SQLLEN>(record.iBufferLength, 0)), uint64_t{sizeof(SQLLEN)});
    if (elements > addressable / element) return true;
    widest = std::max(widest, elements * element);
  }
  if (!bound) return false;
  const uint64_t span =
      apd.iBindType == SQL_BIND_BY_COLUMN ? widest + sizeof(SQLLEN) : uint64_t(apd.iBindType);
  return span != 0 && apd.uiArraySize > addressable / span;
}

// The servers that keep no record of read-only work.
constexpr Flags<ServerType> tracksOwnUnitsOfWork{ServerType::HostV11, ServerType::HostV12,
                                                 ServerType::OpenV11};

class Execution {
 public:
  Execution(cliStmt& stmt, cliDiagArea& diag) : stmt_(stmt), dbc_(*stmt.pDbcInfo), diag_(diag) {}

  SQLRETURN run() {
    // The statement's own execution begins its batch again; SQLMoreResults runs the members.
    if (stmt_.fBatchIdle) {
      stmt_.iBatchIndex = int32_t(stmt_.splitStmts.size());
      stmt_.iParamOffset = 0;
    }
    SQLRETURN rc = execute();
    prepareRefused_ = stmt_.fPrepareRefused;
    if (rc != SQL_NEED_DATA) rc = worse(rc, endHeldRequests());
    if (rc == SQL_ERROR && retryable_ && mayRetry()) {
      rc = retriesAsCall() ? CLI_stpRetryCall(stmt_, diag_) : CLI_execRetryExecute(stmt_, diag_);
      if (!failed(rc)) rc = afterRequest(rc);
    }
    return end(rc);
  }

 private:
  SQLRETURN execute() {
    stmt_.fCommitOnEofHandled = false;
    stmt_.callCommit = cliStmt::CallCommit::None;
    if (const std::optional<Msg> refusal = refusalBeforeRequest()) return fail(diag_, *refusal);
    if (setsLieBeyondAddresses(stmt_)) return fail(diag_, Msg::InvalidAttributeValue);
    if (const std::optional<Msg> refusal = arrayInputRefusal()) return fail(diag_, *refusal);
    // The driver's own positioned changes follow SQLSetPos, which has put the server on the row.
    if (!stmt_.isInternal() && isOneOf(stmt_.sStmtType, positionedChanges)) {
      if (const SQLRETURN rc = CLI_execPlaceNamedCursor(stmt_, diag_); failed(rc)) return rc;
    }
    keepRowCountsPerSet();
    if (dbc_.fCompoundOpen && stmt_.sStmtType == StmtType::Call) {
      return failWithSqlcode(stmt_, ExecSqlcode::callInCompound, diag_);
    }
    // Where the scanner counts no markers, the application's bindings say how many there are.
    if (dbc_.patchFlags.has(Patch2::TrustBoundCount)) stmt_.iNumParams = stmt_.pAPD->sCount;
    followStreamingOfPutData();
    if (const SQLRETURN rc = describeLongTypes(); failed(rc)) return rc;
    if (const SQLRETURN rc = CLI_execOpenDataAtExecution(stmt_, diag_); rc != SQL_SUCCESS) {
      return rc;
    }
    // The driver's own statements, such as the one that reads a message's text, are no members.
    if (dbc_.pChainStmt == &stmt_) {
      bool ended = false;
      const SQLRETURN rc = followApplicationChain(ended);
      if (ended) return rc;
    }
    if (const SQLRETURN rc = chooseMultiRowInput(); failed(rc)) return rc;
    followInsertBuffering();
    if (stmt_.stmtOptions.iCloseOpen != 0 && stmt_.isCursorOpen()) closeWithTheExecution();
    CLI_sqlForgetEndedCursor(stmt_);
    if (const SQLRETURN rc = sendDeferredPrepare(); failed(rc)) return rc;
    markParametersUnused();
    stmt_.iRowCount = cliStmt::unknownCount;
    // Literals that the scan took out of the text travel in their markers' places.
    ParamMapping literals(stmt_);
    if (const SQLRETURN rc = literals.takeLiterals(diag_); failed(rc)) return rc;
    return afterRequest(worse(sendRequest(), chainSent_));
  }

  // An SQL ARRAY bound to a parameter of a CALL. No host server of ours takes those.
  bool callHasArrayParameter() const {
    if (stmt_.sStmtType != StmtType::Call || stmt_.iNumParams <= 0) return false;
    const auto positive = [](const auto& record) { return record.Cardinality > 0; };
    return std::ranges::any_of(stmt_.pAPD->app, positive) ||
           std::ranges::any_of(stmt_.pIPDExternal->imp, positive);
  }

  // Conditions that keep the request from being built at all.
  std::optional<Msg> refusalBeforeRequest() const {
    const StmtType type = stmt_.sStmtType;
    if (callHasArrayParameter() && dbc_.serverIs(ServerType::Host)) return Msg::NotCapable;
    if (hasArrayInput(stmt_) &&
        (type == StmtType::AnonymousBlock || type == StmtType::BeginAtomic)) {
      return Msg::InvalidAtThisTime;
    }
    if (dbc_.fCompoundOpen && (type == StmtType::Select || isOneOf(type, compoundBegins))) {
      return Msg::FunctionSequenceError;
    }
    const int16_t bound = std::min(stmt_.pAPD->sCount, stmt_.pIPDExternal->sCount);
    if (stmt_.iParamsExpected > 0 && bound < stmt_.iParamsExpected) {
      return Msg::WrongParameterCount;
    }
    return std::nullopt;
  }

  // A CALL's array runs one set at a time, which some ways of moving data can't follow. Elsewhere
  // the server may have to take the sets one by one, which the application is told of.
  std::optional<Msg> arrayInputRefusal() {
    if (!hasArrayInput(stmt_)) return std::nullopt;
    const cliStmtOptions& options = stmt_.stmtOptions;
    Flags<ExecOption>& execOptions = stmt_.stmtOptions.flExecOptions;
    if (stmt_.sStmtType == StmtType::Call) {
      if (options.fAllowInterleavedGetData || options.fStreamGetData ||
          options.fStreamOutputLobOnCall) {
        return Msg::ArrayCallWithStreamedOutput;
      }
      if (options.fInterleavedPutData || options.fInterleavedStreamPutData) {
        return Msg::ArrayCallWithInterleavedInput;
      }
      if (dbc_.fArrayInputChain && dbc_.pChainStmt) return Msg::ArrayCallWhileChaining;
      if (callHasArrayParameter()) return Msg::ArrayCallWithArrayParameter;
      // The sets go as CALLs in one chain: without chains, no part of the CALL is sent.
      if (!CLI_execChainsAvailable()) return Msg::NotCapable;
      if (!execOptions.has(ExecOption::NonAtomic)) {
        execOptions.set(ExecOption::NonAtomic);
        stmt_.fOptionChanged = true;
      }
      return std::nullopt;
    }
    if (execOptions.has(ExecOption::NonAtomic) || !isOneOf(stmt_.sStmtType, dataChanges)) {
      return std::nullopt;
    }
    if (dbc_.options.iParcBatch == 1) return Msg::NotCapable;
    const bool inserts = stmt_.sStmtType == StmtType::Insert ||
                         stmt_.sStmtType == StmtType::InsertValues ||
                         stmt_.sStmtType == StmtType::InsertSelect;
    if (dbc_.serverIs(ServerType::Host) && !inserts) {
      CLI_errPostMsg(Msg::ArrayInputNotAtomic, diag_);
      execOptions.set(ExecOption::NonAtomic);
      stmt_.fOptionChanged = true;
    }
    return std::nullopt;
  }

  // Interleaved put data can't be streamed, and interleaved streamed put data must be: for one
  // execute the connection follows the statement, and the next execute puts it back.
  void followStreamingOfPutData() {
    Capabilities& capabilities = dbc_.cliCapability;
    if (std::exchange(dbc_.fSaveStreamOn, false)) capabilities.set(Capability::StreamPutData);
    if (std::exchange(dbc_.fSaveStreamOff, false)) capabilities.clear(Capability::StreamPutData);
    const cliStmtOptions& options = stmt_.stmtOptions;
    const bool streaming = capabilities.has(Capability::StreamPutData);
    if (options.fInterleavedPutData && streaming && stmt_.iNumParams > 0 && !dbc_.fNeedData) {
      capabilities.clear(Capability::StreamPutData);
      dbc_.fSaveStreamOn = true;
    } else if (options.fInterleavedStreamPutData && !streaming) {
      capabilities.set(Capability::StreamPutData);
      dbc_.fSaveStreamOff = true;
    }
  }

  // Inside the application's chain an execution lands in the column-wise buffers, is queued as a
  // chained execute, or goes on to be queued with the chain, which is sent every so many
  // executions. The arrays that the buffers send, and the rows that they can't take, go on as
  // executions of their own.
  SQLRETURN followApplicationChain(bool& ended) {
    if (dbc_.flChainState.any({ChainState::Sending, ChainState::RunningAlone})) return SQL_SUCCESS;
    if (std::exchange(dbc_.fColumnWiseMRIRequested, false)) setUpColumnWiseInput();
    if (dbc_.fColumnWiseMRI) {
      traceNote("Column-wise MRI Chaining", stmt_.pszSqlStmt);
      ended = true;
      return CLI_execFlushParamBuffers(stmt_, diag_);
    }
    ended = true;
    if (dbc_.fArrayInputChain) return CLI_sqlExecuteChained(stmt_, diag_);
    ++dbc_.iChainRows;
    ended = false;
    if (--dbc_.iChainCountdown > 0) return SQL_SUCCESS;
    const int32_t interval = dbc_.iArrayInputChain;
    dbc_.iChainCountdown =
        interval >= 1 && interval <= longestChainInterval ? interval : defaultChainInterval;
    // The chain goes on, and so does its unit of work. The execution is queued after the rows
    // that went before it, whatever they came to.
    bool& autoCommit = dbc_.options.fAutoCommit;
    const bool wasOn = std::exchange(autoCommit, false);
    chainSent_ = CLI_sqlEndChain(dbc_, diag_);
    autoCommit = wasOn;
    CLI_sqlOpenChain(dbc_, ChainReason::Application);
    return SQL_SUCCESS;
  }

  // Rows of one parameter set each, with no LOB and no value given at execution, and with
  // elements of a size that the buffers take, can be buffered column by column.
  void setUpColumnWiseInput() {
    dbc_.fColumnWiseMRI = false;
    if (failed(CLI_sqlBuildInputDD(stmt_, diag_))) return;
    const cliDescriptor& apd = *stmt_.pAPD;
    if (apd.uiArraySize != 1 || apd.sCount <= 0) return;
    bool eligible = stmt_.pInputDD && stmt_.pInputDD->lobCount == 0;
    for (int16_t number = 1; eligible && number <= apd.sCount; ++number) {
      const int32_t size = CLI_execColumnElementSize(stmt_, number);
      eligible = size >= 1 && size < longestColumnElement &&
                 !asksForDataAtExecution(apd.addressesOf(apd.app[size_t(number)], 0));
    }
    if (!eligible) {
      pdLog(LogLevel::Info, "CLI_execExecute",
            "Columnwise MRI has been disabled; follow the regular chaining.");
      return;
    }
    if (CLI_execAllocColumnBuffers(stmt_, diag_) == SQL_ERROR) {
      CLI_execFreeArrayBuffers(stmt_, diag_);
      return;
    }
    dbc_.fColumnWiseMRI = true;
  }

  // Where the server takes several rows in one execute, MERGE and INSERT ... VALUES send their
  // whole array so, unless a non-atomic array is too large for one request. A change of mind
  // needs another prepare, which then travels with the execute.
  SQLRETURN chooseMultiRowInput() {
    const SQLULEN sets = stmt_.pAPD->uiArraySize;
    const StmtType type = stmt_.sStmtType;
    if (stmt_.iNumParams <= 0 || (sets <= 1 && !stmt_.fPreparedMultiRow) ||
        !dbc_.pConHandle->server.has(ServerFeature::MultiRowInput) ||
        (type != StmtType::Merge && type != StmtType::InsertValues)) {
      return SQL_SUCCESS;
    }
    if (const SQLRETURN rc = CLI_sqlBuildInputDD(stmt_, diag_); failed(rc)) return rc;
    constexpr SQLULEN mostRows = 32767;
    constexpr uint64_t mostBytes = 20 * 1024 * 1024;
    const bool small =
        sets <= mostRows &&
        (!stmt_.pInputDD || CLI_sqlRowRequestSize(*stmt_.pInputDD) * sets <= mostBytes);
    // A small set is written parameter by parameter. Rows to be ignored, SQL ARRAY values, values
    // kept for a later reuse and values that go out as the application gives them need the rows
    // one by one.
    const auto& given = stmt_.dataAtExec;
    const bool streamed = std::ranges::any_of(std::span(given.pEntries).first(given.iCount),
                                              &cliDataAtExecEntry::fOnTheWire);
    const bool byColumns = small && !stmt_.pAPD->pArrayStatusPtr && !stmt_.keptValues.keep &&
                           !streamed && (!stmt_.pInputDD || stmt_.pInputDD->arrayCount == 0);
    // LOB values follow all the rows of a multi-row execute, in the order of the rows, which only
    // the set written parameter by parameter gathers.
    const bool lobs = stmt_.pInputDD && stmt_.pInputDD->lobCount > 0;
    stmt_.fMultiRowInput = (!lobs || byColumns) &&
                           (small || !stmt_.stmtOptions.flExecOptions.has(ExecOption::NonAtomic));
    stmt_.fParamWiseInput = stmt_.fMultiRowInput && byColumns;
    if (stmt_.flState.has(cliStmtState::Prepared) &&
        stmt_.fMultiRowInput != stmt_.fPreparedMultiRow) {
      stmt_.flState.clear(cliStmtState::Prepared);
      stmt_.flState.set(cliStmtState::DefPrep);
    }
    return SQL_SUCCESS;
  }

  // An insert is prepared for buffering only while it runs with arrays: the first array after a
  // single row, and the first single row after arrays, need another prepare.
  void followInsertBuffering() {
    if (stmt_.stmtOptions.iInsertBuffering == 0) return;
    Flags<cliStmtState>& state = stmt_.flState;
    const auto prepareAgain = [&] {
      state.clear(cliStmtState::Prepared);
      state.set(cliStmtState::DefPrep);
    };
    if (!hasArrayInput(stmt_)) {
      if (state.has(cliStmtState::BufInsOnly)) prepareAgain();
      state.clear({cliStmtState::BufInsOnly, cliStmtState::BufInsQualified});
      return;
    }
    state.set(cliStmtState::BufInsQualified);
    if (!state.has(cliStmtState::BufInsOnly) && state.has(cliStmtState::Prepared)) prepareAgain();
  }

  // SQL_ATTR_PARC_BATCH asks for the rows that each set of a non-atomic array changed.
  void keepRowCountsPerSet() {
    stmt_.pRowCounts.clear();
    const size_t sets = stmt_.pAPD->uiArraySize;
    if (dbc_.options.iParcBatch == 1 && hasArrayInput(stmt_) &&
        stmt_.stmtOptions.flExecOptions.has(ExecOption::NonAtomic) &&
        isOneOf(stmt_.sStmtType, dataChanges)) {
      stmt_.pRowCounts.assign(sets, 0);
    }
  }

  // The close rides in the execution's exchange.
  void closeWithTheExecution() {
    if (!csmIsCursorClosed(stmt_.pCCB)) holdFor(ChainReason::ImplicitClose);
    CLI_sqlCloseQuery(stmt_, diag_);
  }

  void holdFor(ChainReason reason) {
    if (dbc_.replyQueue.chainReasons().any({ChainReason::Application, ChainReason::Compound})) {
      dbc_.pConHandle->request.set(RequestFlag::Chain);
    } else {
      CLI_sqlOpenChain(dbc_, reason);
    }
  }

  // A deferred prepare travels in the execution's exchange, unless a scrollable cursor must know
  // its columns first.
  SQLRETURN sendDeferredPrepare() {
    if (!stmt_.flState.has(cliStmtState::DefPrep) || stmt_.fDirectExec) return SQL_SUCCESS;
    cliStmtOptions& options = stmt_.stmtOptions;
    const Flags<CursorAttr> attributes = stmt_.isCursorOpen()
                                             ? options.flOpenCursorAttrs
                                             : cursorKindOf(options).word | options.stmtDefaultWord;
    if (stmt_.sStmtType == StmtType::Select && attributes.has(CursorAttr::Scrollable)) {
      options.fDeferredPrepare = false;
    }
    const bool travels = options.fDeferredPrepare;
    if (travels) holdFor(ChainReason::DeferredPrepare);
    SQLRETURN rc = CLI_sqlPrepare(stmt_, diag_);
    if (failed(rc) && !travels) rc = CLI_execRePrepare(stmt_, diag_);
    if (!failed(rc) && !travels && lobsInScrollableResult(attributes)) {
      // A scrollable cursor can't hold LOB values: the query is prepared for another cursor.
      traceNote("Re-prepare forced because of LOB", stmt_.pszSqlStmt);
      failWithSqlcode(stmt_, ExecSqlcode::scrollableWithLobs, diag_);
      rc = CLI_execRePrepare(stmt_, diag_);
    }
    if (rc == SQL_SUCCESS_WITH_INFO) warned_ = true;
    return failed(rc) ? rc : SQL_SUCCESS;
  }

  // A value bound as a long type may be meant for a LOB, and long text for a character column may
  // have to travel as one, which only the server's description of the parameter tells; a deferred
  // prepare goes ahead of the execution to bring it. Where nothing describes it, or
  // PromoteLongVarToLOB is given, the long type stays.
  SQLRETURN describeLongTypes() {
    if (!stmt_.flState.has(cliStmtState::DefPrep) || stmt_.pDescribedInputDD ||
        !dbc_.fDescribeParam || stmt_.iNumParams <= 0 ||
        dbc_.can(Capability::PromoteLongVarGiven) || stmt_.sStmtType == StmtType::Call ||
        isAnonymousCall(stmt_) || !dbc_.pConHandle ||
        !dbc_.pConHandle->server.has(ServerFeature::Lobs) || !bindsLongType()) {
      return SQL_SUCCESS;
    }
    const SQLRETURN rc = CLI_execObtainParamDescription(stmt_, diag_);
    stmt_.invalidateInputDD();
    if (rc == SQL_SUCCESS_WITH_INFO) warned_ = true;
    return failed(rc) ? rc : SQL_SUCCESS;
  }

  bool bindsLongType() const {
    const cliDescriptor& ipd = *stmt_.pIPDExternal;
    const size_t end = std::min(size_t(stmt_.iNumParams) + 1, ipd.imp.size());
    for (size_t number = 1; number < end; ++number) {
      const cliImpDescRecord& record = ipd.imp[number];
      const Flags<TypeFlag> type = typeDesc(dbc_, record.SQLDDType).flags;
      const bool longText = CLI_ddMayOutgrowLongText(dbc_, record.SQLDDType,
                                                     uint64_t(std::max<SQLLEN>(record.Length, 0)));
      if (((type.has(TypeFlag::Long) && !type.has(TypeFlag::Lob)) || longText) &&
          record.ParamType != SQL_PARAM_OUTPUT) {
        return true;
      }
    }
    return false;
  }

  bool lobsInScrollableResult(Flags<CursorAttr> attributes) const {
    return stmt_.sStmtType == StmtType::Select && attributes.has(CursorAttr::Scrollable) &&
           stmt_.pDescribeDD && stmt_.pDescribeDD->lobCount > 0;
  }

  void markParametersUnused() {
    const cliDescriptor& ipd = *stmt_.pIPDExternal;
    if (!ipd.pArrayStatusPtr || stmt_.iNumParams <= 0) return;
    std::fill_n(ipd.pArrayStatusPtr, stmt_.pAPD->uiArraySize, SQLUSMALLINT{SQL_PARAM_UNUSED});
  }

  SQLRETURN sendRequest() {
    retryable_ = true;
    switch (stmt_.sStmtType) {
      case StmtType::Select: return CLI_sqlOpenQuery(stmt_, diag_);
      case StmtType::Call: return executeCall();
      case StmtType::SelectInto: return CLI_sqlExecute(stmt_, diag_);
      default: break;
    }
    if (isAnonymousCall(stmt_)) return executeCall();
    retryable_ = false;
    switch (stmt_.sStmtType) {
      case StmtType::Commit: return CLI_miscEndTran(dbc_, SQL_COMMIT, diag_);
      case StmtType::Rollback: return CLI_miscEndTran(dbc_, SQL_ROLLBACK, diag_);
      case StmtType::BeginCompoundNotAtomic:
      case StmtType::BeginCompoundAtomic:
      case StmtType::BeginCompoundAtomicStop:
      case StmtType::BeginCompoundNotAtomicStop: return CLI_sqlBeginCompound(stmt_, diag_);
      case StmtType::EndCompoundCommit:
      case StmtType::EndCompound: return CLI_sqlEndCompound(stmt_, diag_);
      case StmtType::SetPackagePath:
        if (stmt_.scannedRegisters.packagePath) return setPackagePath();
        break;
      case StmtType::CloseDatabase:
      case StmtType::CreateDatabase:
      case StmtType::DropDatabase:
      case StmtType::Database: return executeDatabaseStatement();
      case StmtType::BeginAtomic:
      case StmtType::DeclareBegin: stmt_.iRowCount = 0; break;
      default: break;
    }
    if (stmt_.fDirectExec && stmt_.iNumParams == 0) return CLI_sqlExecuteImmediate(stmt_, diag_);
    retryable_ = true;
    return CLI_sqlExecute(stmt_, diag_);
  }

  // A failed execute, open or CALL may be repaired and run once more, unless the failure is part
  // of more than this one execution, or the values it sent can't be sent again.
  bool mayRetry() const {
    const cliConnectOptions& options = dbc_.options;
    if (!options.fRetryOnError && !options.fRetryParmBindOnError) return false;
    if (stmt_.fPostponed || !stmt_.fRetryAllowed || stmt_.isInternal() ||
        dbc_.connState == ConnState::Lost || !dbc_.pConHandle) {
      return false;
    }
    if (hasArrayInput(stmt_) && stmt_.iRowCount >= 1) return false;
    // The substituted literals' values travel only with the first request.
    if (CLI_sqlHasSubstitutedLiterals(stmt_)) return false;
    if (dbc_.pChainStmt || dbc_.pConHandle->request.has(RequestFlag::Chain) ||
        dbc_.can(Capability::StreamPutData)) {
      return false;
    }
    return true;
  }

  // A host server's CALL has a retry of its own, which goes through the procedure's description,
  // unless it has parameters that such a description can't give.
  bool retriesAsCall() const {
    const bool call = stmt_.sStmtType == StmtType::Call || isAnonymousCall(stmt_);
    return call && dbc_.serverIs(ServerType::Host) && !callHasArrayParameter() &&
           !callHasXmlParameter();
  }

  bool callHasXmlParameter() const {
    if (!dbc_.can(Capability::CallDescribe) || stmt_.iNumParams <= 0) return false;
    const auto xml = [&](const cliImpDescRecord& record) {
      return typeDesc(dbc_, record.SQLDDType).flags.has(TypeFlag::Xml);
    };
    return std::ranges::any_of(stmt_.pIPDExternal->imp, xml);
  }

  // The path goes as the connection's own setting, which it is once the server has taken it, and
  // which a new connection after a reroute sends again.
  SQLRETURN setPackagePath() {
    String& current = dbc_.options.pszCurrentPackagePath;
    String before = std::exchange(current, *stmt_.scannedRegisters.packagePath);
    const SQLRETURN rc = CLI_csiSetPackagePath(dbc_, diag_);
    current = std::move(before);
    if (!failed(rc)) CLI_sqlApplyScannedRegisters(stmt_);
    return rc;
  }

  // A statement about a whole database ends the unit of work before it; on a Velmoran server it
  // runs outside autocommit, which after CREATE DATABASE and DATABASE stays off where the server
  // has no transactions.
  SQLRETURN executeDatabaseStatement() {
    const StmtType type = stmt_.sStmtType;
    bool& autoCommit = dbc_.options.fAutoCommit;
    if (dbc_.can(Capability::Transactions) && autoCommit && type != StmtType::Database) {
      const SQLRETURN rc = CLI_miscEndTran(dbc_, SQL_COMMIT, dbc_.diag);
      if (rc == SQL_SUCCESS_WITH_INFO) warned_ = true;
      if (failed(rc)) return rc;
    }
    const bool velmoran = dbc_.serverIs(ServerType::Velmoran);
    const bool wasOn = std::exchange(autoCommit, velmoran ? false : autoCommit);
    const SQLRETURN rc = stmt_.fDirectExec && stmt_.iNumParams == 0
                             ? CLI_sqlExecuteImmediate(stmt_, diag_)
                             : CLI_sqlExecute(stmt_, diag_);
    const bool staysOff = !dbc_.can(Capability::Transactions) &&
                          (type == StmtType::CreateDatabase || type == StmtType::Database);
    if (velmoran && !staysOff) autoCommit = wasOn;
    return rc;
  }

  SQLRETURN executeCall() {
    stmt_.pResultDD.reset();
    if (!hasArrayInput(stmt_)) return callOnce();
    if (dbc_.can(Capability::StreamPutData)) return fail(diag_, Msg::ArrayInputWithStreaming);
    return callEachParameterSet();
  }

  SQLRETURN callOnce() {
    const auto request = [this] {
      const bool dynamic = stmt_.fCallAsExecute || stmt_.fStaticStmt;
      return dynamic ? CLI_sqlExecute(stmt_, diag_) : CLI_stpCallByName(stmt_, diag_);
    };
    const SQLRETURN rc = stmt_.specialCall == SpecialCall::None
                             ? request()
                             : CLI_stpExecuteCall(stmt_, diag_, request);
    return CLI_stpAfterCall(stmt_, diag_, rc);
  }

  // One CALL for each set that is not to be ignored, all in one chain, which gives the outcome.
  SQLRETURN callEachParameterSet() {
    const bool deferred = stmt_.flState.has(cliStmtState::DefPrep);
    stmt_.flState.clear(cliStmtState::DefPrep);
    stmt_.fCallArrayLoop = true;
    SQLRETURN rc = CLI_execBeginChain(stmt_, diag_);
    if (!failed(rc)) {
      const cliDescriptor& apd = *stmt_.pAPD;
      for (size_t row = 0; row < apd.uiArraySize; ++row) {
        if (apd.pArrayStatusPtr && apd.pArrayStatusPtr[row] != SQL_PARAM_PROCEED) continue;
        stmt_.iCurrentParamRow = int64_t(row);
        callOnce();
      }
      stmt_.iCurrentParamRow = 0;
      rc = CLI_execEndChain(stmt_, diag_);
    }
    stmt_.fCallArrayLoop = false;
    if (deferred) stmt_.flState.set(cliStmtState::DefPrep);
    return rc;
  }

  SQLRETURN afterRequest(SQLRETURN rc) {
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) return rc;
    if (commitsAtEndOfData()) {
      if (const SQLRETURN committed = commitKeepingRows(); failed(committed)) return committed;
    }
    if (stmt_.fOptionChanged && !stmt_.fOptionChangeReported) {
      stmt_.fOptionChangeReported = true;
      return warn(diag_, Msg::OptionValueChanged);
    }
    return warned_ ? worse(rc, SQLRETURN{SQL_SUCCESS_WITH_INFO}) : rc;
  }

  // A query of autocommit whose rows all came with the open ends the unit of work at once, unless
  // the server did so itself.
  bool commitsAtEndOfData() const {
    const cliStmtOptions& options = stmt_.stmtOptions;
    const bool query = stmt_.sStmtType == StmtType::Select;
    if (!query || !stmt_.fAppStmt || !dbc_.options.fAutoCommit || !dbc_.pConHandle ||
        dbc_.pConHandle->request.has(RequestFlag::Chain) || !stmt_.isCursorOpen() ||
        !csmIsCursorClosed(stmt_.pCCB) || options.flOpenCursorAttrs.has(CursorAttr::Scrollable) ||
        stmt_.fCommitOnEofHandled) {
      return false;
    }
    const bool held = options.flOpenCursorAttrs.has(CursorAttr::WithHold);
    return options.sCommitOnEof == 1 || (held && dbc_.patchFlags.has(Patch2::CommitAtEndOfData));
  }

  // The rows that came stay to be fetched, held or not.
  SQLRETURN commitKeepingRows() {
    const bool held = stmt_.stmtOptions.flOpenCursorAttrs.has(CursorAttr::WithHold);
    dbc_.fCloseAtTxnEnd = stmt_.fCloseAtTxnEnd = held;
    const SQLRETURN rc = CLI_miscEndTran(dbc_, SQL_COMMIT, diag_);
    dbc_.fCloseAtTxnEnd = stmt_.fCloseAtTxnEnd = true;
    if (rc == SQL_SUCCESS_WITH_INFO) warned_ = true;
    return rc;
  }

  // Requests that this execution held back go now, unless the application's chain holds them.
  SQLRETURN endHeldRequests() {
    dbc_.replyQueue.release({ChainReason::DeferredPrepare, ChainReason::ImplicitClose});
    if (!dbc_.pConHandle || !dbc_.pConHandle->request.has(RequestFlag::Chain) ||
        dbc_.replyQueue.chainReasons().any({ChainReason::Application, ChainReason::Compound})) {
      return SQL_SUCCESS;
    }
    Request request(dbc_, diag_, &stmt_);
    request.endChainUnless({});
    return request.finish(Zrc::Ok, prepareModule, stmt_.sStmtType);
  }

  SQLRETURN end(SQLRETURN rc) {
    if (!stmt_.stmtOptions.fIsReadOnlySql && stmt_.fAppStmt &&
        !dbc_.serverIs(tracksOwnUnitsOfWork)) {
      dbc_.fUowHasWork = true;
    }
    // A prepare that WarningList reports as a warning ran nothing, as a failed one.
    const bool refused = rc == SQL_ERROR || prepareRefused_;
    if ((SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) && !prepareRefused_) {
      stmt_.flState.set(cliStmtState::Executed);
      stmt_.fExecuted = true;
    } else if (refused && stmt_.fAppStmt && dbc_.options.fAutoCommit && !dbc_.pChainStmt &&
               unitOfWorkOpen(dbc_)) {
      CLI_execEndUowAfterError(stmt_, true, diag_);
    }
    // A batch goes on after a member that failed, its first included: SQLMoreResults runs the
    // next. Applications of some kinds are told of the failure as of any statement's.
    const size_t members = stmt_.splitStmts.size();
    if (rc == SQL_ERROR && members > 0 && stmt_.iBatchIndex == int32_t(members) &&
        dbc_.pEnvInfo->sAppType != AppType::AdoNet && dbc_.connState != ConnState::Lost) {
      rc = SQL_SUCCESS_WITH_INFO;
    }
    return rc;
  }

  cliStmt& stmt_;
  cliDbc& dbc_;
  cliDiagArea& diag_;
  bool warned_ = false;
  bool prepareRefused_ = false;  // by the server, in a deferred prepare that WarningList excused
  bool retryable_ = false;       // the request was an execute, an open or a CALL
  SQLRETURN chainSent_ = SQL_SUCCESS;  // of what the chain had queued, sent by this execution
};

bool holdsCursorThatACommitWouldClose(const cliStmt& failed) {
  const cliDbc& dbc = *failed.pDbcInfo;
  const bool failedIsCall = failed.sStmtType == StmtType::Call || isAnonymousCall(failed);
  const auto open = [&](const auto& each) {
    return each && each->isCursorOpen() && (each->sStmtType == StmtType::Select || failedIsCall);
  };
  return std::ranges::any_of(dbc.stmtSlots, open) || std::ranges::any_of(dbc.internalStmts, open);
}

// Another statement that waits for values given at execution has its request under way; the
// unit of work ends with that request.
bool anotherWaitsForData(const cliStmt& failed) {
  return std::ranges::any_of(failed.pDbcInfo->stmtSlots, [&](const auto& each) {
    return each && &*each != &failed && each->fNeedData;
  });
}

}  // namespace

SQLRETURN CLI_execExecute(cliStmt& stmt, cliDiagArea& diag) { return Execution(stmt, diag).run(); }

void CLI_execEndUowAfterError(cliStmt& stmt, bool callAware, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (anotherWaitsForData(stmt)) return;
  SQLRETURN rc;
  if (callAware && stmt.sStmtType == StmtType::Call && dbc.fAutoCommitAfterProc) {
    rc = CLI_miscEndTran(dbc, SQL_ROLLBACK, diag);
  } else if (holdsCursorThatACommitWouldClose(stmt)) {
    return;
  } else {
    rc = CLI_miscEndTran(dbc, SQL_COMMIT, diag);
  }
  if (rc != SQL_SUCCESS) traceNote("End of the unit of work after an error", rc);
}

}  // namespace zn8
